// libFuzzer target for the sign-in listener's request judging: any bytes one
// receive may hold go in, a 200/404 decision comes out. Checked for every
// input:
// - a 200 decision carries a code of 20 to 100 bytes of [A-Za-z0-9_-];
// - the same bytes always give the same decision;
// - nothing after the first line feed (the headers) changes the decision;
// - white space before a non-empty request changes nothing;
// - when the input itself is a valid code, "GET /cb?code=" + input is taken
//   with exactly that code.
// A broken property aborts with a report.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "src/login_request.h"

namespace {

using varnel::CallbackRequest;
using varnel::judge_callback_request;
using varnel::ValidCallback;

[[noreturn]] void fail(char const* what, std::string_view input) {
  std::fprintf(stderr, "login_listener_fuzz: %s\n  input (%zu bytes): \"", what, input.size());
  for (char const c : input) {
    auto const byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      std::fputc(byte, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", byte);
    }
  }
  std::fputs("\"\n", stderr);
  std::abort();
}

// Written out here rather than taken from the code under test.
bool code_is_allowed(std::string_view code) {
  if (code.size() < 20 || code.size() > 100) return false;
  for (char const c : code) {
    bool const ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string_view const input(reinterpret_cast<char const*>(data), size);
  CallbackRequest const decision = judge_callback_request(input);

  if (auto const* valid = std::get_if<ValidCallback>(&decision)) {
    if (!code_is_allowed(valid->code)) fail("a 200 decision carries a code outside 20-100 bytes of [A-Za-z0-9_-]", input);
  }
  if (!(judge_callback_request(input) == decision)) fail("the same bytes gave two decisions", input);

  if (auto const feed = input.find('\n'); feed != std::string_view::npos) {
    std::string with_headers(input.substr(0, feed + 1));
    with_headers += "Host: 127.0.0.1:1234\r\nX-Code: code=AAAAAAAAAAAAAAAAAAAAAAAAA\r\n\r\n";
    if (!(judge_callback_request(with_headers) == decision)) fail("bytes after the first line changed the decision", input);
  }

  if (!input.empty()) {
    std::string const indented = " \t" + std::string(input);
    if (!(judge_callback_request(indented) == decision)) fail("leading white space changed the decision", input);
  }

  if (code_is_allowed(input)) {
    auto const request = judge_callback_request("GET /cb?code=" + std::string(input) + " HTTP/1.1\r\n\r\n");
    auto const* valid = std::get_if<ValidCallback>(&request);
    if (valid == nullptr || valid->code != input) fail("a valid code in a well-formed callback was not taken", input);
  }
  return 0;
}
