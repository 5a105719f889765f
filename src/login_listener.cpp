// The loopback sign-in listener thread: poll, serve one connection at a time,
// finish on the valid callback or give up at the deadline.

#include "src/login_listener.h"

#include <array>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "platform/secret.h"
#include "src/lib.h"
#include "src/navigation.h"

namespace varnel {

namespace {

using Clock = std::chrono::steady_clock;

// Serves one accepted connection: one receive, the judgement, the reply.
// The code of a valid callback, or nothing after a 404.
std::optional<std::string> serve_connection(platform::Socket const& connection,
                                            std::chrono::milliseconds receive_timeout) {
  // 1. Blocking, with a receive time-out; failures of either are ignored. The
  //    peer's address is not looked at: only local programs reach 127.0.0.1.
  (void)platform::set_blocking(connection, platform::Blocking::yes);
  (void)platform::set_receive_timeout(connection, receive_timeout);

  // 2. One receive into a zeroed buffer; an error (the time-out included) or a
  //    shut peer counts as zero bytes.
  std::array<std::uint8_t, RECEIVE_BUFFER_BYTES> buffer{};
  auto const received = platform::receive_once(connection, buffer);
  std::size_t const count = received ? *received : 0;

  // 3.-9. The judgement of the received bytes, and only those.
  auto verdict = judge_callback_request(std::span<std::uint8_t const>(buffer.data(), count));
  platform::wipe(std::as_writable_bytes(std::span(buffer)));  // the request held the code

  if (auto* valid = std::get_if<ValidCallback>(&verdict)) {
    // 10. The signed-in page; failed writes are ignored, the finish goes on.
    (void)platform::send_all(connection, SIGNED_IN_HEADER);
    (void)platform::send_all(connection, SIGNED_IN_PAGE);
    return std::move(valid->code);
  }
  // 11. Everything else.
  (void)platform::send_all(connection, NOT_FOUND_REPLY);
  return std::nullopt;
}

}  // namespace

void close_desktop_login(DesktopLoginSession session) {
  // The socket first; then, as the session goes out of scope, the handle and
  // the (wiped) verifier, in the reverse of their declaration order.
  session.listener.close();
  platform::wipe(session.verifier);
}

std::string finish_path(std::string_view code, std::string_view verifier) {
  constexpr std::string_view code_key = "#c=";
  constexpr std::string_view verifier_key = "&v=";
  std::string path;
  path.reserve(FINISH_PATH.size() + code_key.size() + code.size() + verifier_key.size() + verifier.size());
  path += FINISH_PATH;
  path += code_key;
  path += code;
  path += verifier_key;
  path += verifier;
  return path;
}

void desktop_login_listener(DesktopLoginSession session) { desktop_login_listener(std::move(session), {}); }

void desktop_login_listener(DesktopLoginSession session, ListenerTimings const& timings) {
  // 1. Non-blocking accepts; a failure is ignored (accept then blocks, and the
  //    listener still ends with its valid callback).
  (void)platform::set_blocking(session.listener, platform::Blocking::no);
  // 2. The deadline on the monotonic clock.
  auto const deadline = Clock::now() + timings.lifetime;

  for (;;) {
    // 3. Looked at only here, while listening: a connection accepted before
    //    the deadline is served to its end.
    if (!(Clock::now() < deadline)) break;

    // 4. One accept; nobody waiting (or any other failure): pause and look again.
    auto accepted = platform::accept_connection(session.listener);
    if (!accepted) {
      std::this_thread::sleep_for(timings.accept_pause);
      continue;
    }

    // 5. Serve it; anything but the valid callback goes back to listening at once.
    platform::Socket connection = std::move(accepted).value();
    auto code = serve_connection(connection, timings.receive_timeout);
    if (!code) continue;  // the connection closes here

    // The finish: the main window to the service's finish page with the code
    // and the verifier in the fragment, then to the front.
    std::string path = finish_path(*code, session.verifier);
    navigate_main(session.app, path);
    focus_main_window(session.app);
    platform::wipe(path);
    platform::wipe(*code);
    connection.close();
    break;
  }
  close_desktop_login(std::move(session));
}

}  // namespace varnel
