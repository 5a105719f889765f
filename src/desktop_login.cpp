// The desktop sign-in start.

#include "src/desktop_login.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "config/service_origin.h"
#include "platform/digest.h"
#include "platform/random.h"
#include "platform/secret.h"
#include "platform/socket.h"
#include "platform/thread.h"

namespace varnel {

Provider provider_of(url::Url const& start_target) {
  if (!start_target.query()) return Provider::none;
  for (auto const& [name, value] : url::read_query(*start_target.query())) {
    if (name != "provider") continue;
    return value == MICROSOFT_PROVIDER ? Provider::microsoft : Provider::none;
  }
  return Provider::none;
}

// https://www.rfc-editor.org/rfc/rfc7636#section-4.2 (S256):
// BASE64URL-ENCODE(SHA256(ASCII(code_verifier))).
std::string challenge_of(std::string_view verifier) {
  auto const digest = platform::sha256(verifier);
  return platform::base64url_encode(digest);
}

url::Url login_address(std::string_view challenge, std::uint16_t port, Provider provider) {
  // The join cannot fail for the built-in origin; if it did, that is a broken
  // build, not a state to run on.
  auto joined = config::join_service_origin(LOGIN_PATH);
  if (!joined) abort_with("cannot join \"/desktop-login\" onto the service origin", url::describe(joined.error()));
  url::Url address = std::move(joined).value();
  std::vector<std::pair<std::string, std::string>> pairs{{"ch", std::string(challenge)},
                                                         {"port", std::to_string(port)}};
  if (provider == Provider::microsoft) pairs.emplace_back("provider", std::string(MICROSOFT_PROVIDER));
  url::append_query(address, pairs);
  return address;
}

void start_desktop_login(shell::AppHandle const& app, url::Url const& target) {
  start_desktop_login(app, target, ListenerTimings{});
}

void start_desktop_login(shell::AppHandle const& app, url::Url const& target, ListenerTimings const& timings) {
  // 1. The provider, from the start address's query.
  Provider const provider = provider_of(target);
  // 2. The listener's own handle.
  shell::AppHandle listener_app = app;

  // 3. Listen on 127.0.0.1 at a port the system picks; 4. read the port back.
  //    On failure the handle and the socket go with this scope: nothing shown.
  auto listening = platform::listen_loopback(0, LOGIN_LISTEN_BACKLOG);
  if (!listening) return;
  platform::Socket socket = std::move(listening).value();
  auto port = platform::local_port(socket);
  if (!port) return;

  // 5. 32 bytes from the system's generator (getrandom, else /dev/urandom).
  std::array<std::uint8_t, VERIFIER_RANDOM_BYTES> random{};
  if (auto drawn = platform::random_bytes(random); !drawn) abort_with(RANDOM_FAILURE_MESSAGE, drawn.error());
  // 6. The verifier: their unpadded base64url text.
  std::string verifier = platform::base64url_encode(random);
  platform::wipe(std::as_writable_bytes(std::span(random)));

  // 7.-9. The login address with "ch", "port" and the provider.
  std::string const challenge = challenge_of(verifier);
  std::string const address = login_address(challenge, *port, provider).href();

  // 10. The browser; on failure everything opened so far is dropped here.
  if (!shell::open_in_browser(app, address)) {
    platform::wipe(verifier);
    return;
  }

  // 11. The session moves whole into the listener's thread. (std::function
  //     needs a copyable callable, so the move-only session travels in a
  //     shared box that the thread empties at once.)
  auto session = std::make_shared<DesktopLoginSession>(
      DesktopLoginSession{std::move(verifier), std::move(listener_app), std::move(socket)});
  spawn_detached_or_abort([session, timings]() { desktop_login_listener(std::move(*session), timings); });
}

}  // namespace varnel
