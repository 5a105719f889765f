#pragma once
// The loopback sign-in callback as bytes: how one received request is judged,
// and the two replies the listener sends. Pure: no socket, no shell, so the
// judging is unit-tested and fuzzed on its own (the listener in
// src/login_listener.h does the I/O around it).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace varnel {

// The page the browser shows once the callback has been taken: 766 bytes of
// UTF-8 on one line, Japanese heading and paragraph, then the English line.
inline constexpr std::string_view SIGNED_IN_PAGE =
    "<!doctype html><html lang=\"ja\"><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width\"><title>Varnel</title>"
    "<body style=\"font-family:system-ui,sans-serif;background:#f3f4f7;color:#1d2433;display:grid;"
    "place-items:center;min-height:90vh;margin:0\">"
    "<div style=\"background:#fff;border-radius:16px;padding:32px 36px;max-width:440px;"
    "box-shadow:0 8px 30px rgba(0,0,0,.08)\">"
    "<h1 style=\"font-size:22px;margin:0 0 12px\">ログインできました</h1>"
    "<p style=\"font-size:16px;line-height:1.7;margin:0\">"
    "Varnel のアプリに戻ってください。このタブは閉じてかまいません。</p>"
    "<p style=\"font-size:14px;line-height:1.7;color:#5b6475;margin:16px 0 0\">"
    "Signed in. Please return to the Varnel app. You can close this tab.</p>"
    "</div></body></html>";

// The header of the reply to a valid callback (124 bytes); SIGNED_IN_PAGE follows.
inline constexpr std::string_view SIGNED_IN_HEADER =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Length: 766\r\n"
    "Cache-Control: no-store\r\n"
    "Connection: close\r\n"
    "\r\n";

// The whole reply to every other request (64 bytes).
inline constexpr std::string_view NOT_FOUND_REPLY =
    "HTTP/1.1 404 Not Found\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";

// Judged against "http://127.0.0.1" + the request target.
inline constexpr std::string_view CALLBACK_BASE = "http://127.0.0.1";
// The one path the callback may have, and its query key.
inline constexpr std::string_view CALLBACK_PATH = "/cb";
inline constexpr std::string_view CODE_KEY = "code";
// Bounds of the code's length in bytes (inclusive); each byte is an ASCII
// letter or digit, "-" or "_".
inline constexpr std::size_t MIN_CODE_BYTES = 20;
inline constexpr std::size_t MAX_CODE_BYTES = 100;

// The request is the sign-in callback: answer 200 and finish with `code`.
struct ValidCallback {
  std::string code;
  friend bool operator==(ValidCallback const&, ValidCallback const&) = default;
};

// Anything else: answer 404 and keep listening. The reason is for tests and
// fuzzing only; the peer never sees it.
struct NotFound {
  enum class Reason : std::uint8_t {
    no_line,        // nothing received
    not_get,        // the first word is not exactly "GET"
    no_target,      // "GET" and nothing after it
    bad_target,     // the target does not parse against CALLBACK_BASE
    wrong_path,     // the parsed path is not "/cb"
    no_code,        // no "code" pair in the query
    bad_code,       // the first "code" value is too short, too long or holds another byte
  };
  Reason reason;
  friend bool operator==(NotFound const&, NotFound const&) = default;
};

using CallbackRequest = std::variant<ValidCallback, NotFound>;

// Judges the bytes of one receive: UTF-8 decoded (invalid sequences as
// U+FFFD), first line only, split on Unicode White_Space, "GET" and a target
// whose URL (against CALLBACK_BASE) has path "/cb" and whose first "code"
// query pair (form-urlencoded, so percent-decoded and "+" as space) is a valid
// code. Headers and everything after the target are ignored.
[[nodiscard]] CallbackRequest judge_callback_request(std::span<std::uint8_t const> received);
[[nodiscard]] CallbackRequest judge_callback_request(std::string_view received);

// Whether `code` is 20 to 100 bytes of [A-Za-z0-9_-].
[[nodiscard]] bool is_valid_code(std::string_view code);

// Whether `c` has the Unicode White_Space property (Unicode 15 PropList.txt).
[[nodiscard]] bool is_unicode_white_space(char32_t c);

}  // namespace varnel
