#pragma once
// The loopback sign-in listener: the thread that waits for the browser's
// callback on 127.0.0.1, answers it, and sends the main window to the
// service's finish page with the code and the verifier.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/socket.h"
#include "shell/shell.h"
#include "src/login_request.h"

namespace varnel {

// How long a listener waits for its callback, measured on the monotonic clock
// from its start and looked at only while no connection is being served.
inline constexpr std::chrono::seconds LISTENER_LIFETIME{900};
// The pause after an accept that found nobody (or failed).
inline constexpr std::chrono::milliseconds ACCEPT_PAUSE{150};
// How long a connection may take to send its request.
inline constexpr std::chrono::milliseconds RECEIVE_TIMEOUT{5000};
// The most bytes one connection is read for; one receive per connection.
inline constexpr std::size_t RECEIVE_BUFFER_BYTES = 4096;
// The service's page that completes the sign-in; "#c=<code>&v=<verifier>" follows.
inline constexpr std::string_view FINISH_PATH = "/desktop-finish";

// The listener's times. The defaults are the product's; tests pass shorter
// ones so the suite stays fast.
struct ListenerTimings {
  std::chrono::milliseconds lifetime = LISTENER_LIFETIME;
  std::chrono::milliseconds accept_pause = ACCEPT_PAUSE;
  std::chrono::milliseconds receive_timeout = RECEIVE_TIMEOUT;
};

// Everything one sign-in start hands its listener thread, which owns it alone.
// The members are declared so that they are released, last declared first,
// in the order close_desktop_login names: the socket, the handle, the verifier.
struct DesktopLoginSession {
  // 43 base64url characters of 32 random bytes; a secret that leaves the
  // program only in the finish path, never in a log.
  std::string verifier;
  // The listener's own clone, to reach the main window.
  shell::AppHandle app;
  // Bound to 127.0.0.1 at the port the system chose, listening (backlog 128).
  platform::Socket listener;
};

// Releases a session: closes the socket, drops the handle, wipes and frees
// the verifier, in that order.
void close_desktop_login(DesktopLoginSession session);

// "/desktop-finish#c=<code>&v=<verifier>", built in storage sized once, so
// the only copy of the secrets in it is the returned text (which the caller
// wipes).
[[nodiscard]] std::string finish_path(std::string_view code, std::string_view verifier);

// The listener thread's body: polls for connections (non-blocking accept,
// a pause after each that finds nobody) until the valid callback has been
// served or the lifetime is over while waiting, answers each other request
// with NOT_FOUND_REPLY, and ends with close_desktop_login on every way out.
// On the valid callback: SIGNED_IN_HEADER + SIGNED_IN_PAGE to the browser,
// then navigate_main with finish_path, then focus_main_window.
void desktop_login_listener(DesktopLoginSession session);
// The same with chosen times (tests).
void desktop_login_listener(DesktopLoginSession session, ListenerTimings const& timings);

}  // namespace varnel
