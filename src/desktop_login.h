#pragma once
// The desktop sign-in start: a loopback listener, a fresh verifier and its
// challenge, the service's sign-in page opened in the system browser, and the
// listener thread that brings the result back (src/login_listener.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "src/fatal.h"
#include "src/login_listener.h"
#include "url/url.h"

namespace varnel {

// The service's page that runs the sign-in in the browser.
inline constexpr std::string_view LOGIN_PATH = "/desktop-login";
// The only provider passed on to that page.
inline constexpr std::string_view MICROSOFT_PROVIDER = "microsoft";
// The listening socket's backlog.
inline constexpr int LOGIN_LISTEN_BACKLOG = 128;
// Random bytes behind each verifier (43 base64url characters).
inline constexpr std::size_t VERIFIER_RANDOM_BYTES = 32;
// Written before ": " and the error when no random source works.
inline constexpr std::string_view RANDOM_FAILURE_MESSAGE = "random";
// Written before ": " and the system's error when a thread cannot start.

// Whether the sign-in page is asked for a provider.
enum class Provider : std::uint8_t { none, microsoft };

// The provider of a sign-in start address: the first "provider" query pair
// (names and values form-decoded) decides, and only the exact value
// "microsoft" counts; later pairs are never looked at.
[[nodiscard]] Provider provider_of(url::Url const& start_target);

// The RFC 7636 S256 challenge of a verifier: the unpadded base64url text of
// the SHA-256 of the verifier's ASCII bytes.
[[nodiscard]] std::string challenge_of(std::string_view verifier);

// The service's sign-in page for one start: "/desktop-login" on the service
// origin with the query pairs "ch", "port" and, for Provider::microsoft,
// "provider", in that order.
[[nodiscard]] url::Url login_address(std::string_view challenge, std::uint16_t port, Provider provider);

// Starts the sign-in hand-off for a same-origin navigation to the sign-in
// start path: listens on 127.0.0.1 at a port the system picks, opens the
// login address in the system browser, and leaves the rest to a listener
// thread. Gives up silently (closing what it opened) when the socket or the
// browser fails; ends the process when no random source works or the thread
// cannot start.
void start_desktop_login(shell::AppHandle const& app, url::Url const& target);
// The same with the listener's times chosen (tests).
void start_desktop_login(shell::AppHandle const& app, url::Url const& target, ListenerTimings const& timings);


}  // namespace varnel
