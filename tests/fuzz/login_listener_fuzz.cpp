// libFuzzer target for the sign-in listener's request judging: any bytes one
// receive may hold go in, a 200/404 decision comes out. Checked for every
// input:
// - a 200 decision carries a code of 20 to 100 bytes of [A-Za-z0-9_-];
// - the same bytes always give the same decision;
// - nothing after the first line feed (the headers) changes the decision;
// - white space before a non-empty request changes nothing;
// - when the input itself is a valid code, "GET /cb?code=" + input is taken
//   with exactly that code;
// - when the input, UTF-8 decoded, holds no white space, "GET " + input is
//   judged as the URL Standard reads "http://127.0.0.1" + input whole: the
//   URL parser and the form-urlencoded parser on its query.
// A broken property aborts with a report.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "src/login_request.h"
#include "url/url.h"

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

// Whether well-formed UTF-8 `text` holds a code point with the Unicode
// White_Space property.
bool has_white_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto const lead = static_cast<unsigned char>(text[at]);
    std::size_t const length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    if (varnel::is_unicode_white_space(c)) return true;
    at += length;
  }
  return false;
}

// The judgement of a request target by the URL Standard's parsers, used whole.
CallbackRequest judge_by_url_parser(std::string_view target) {
  using Reason = varnel::NotFound::Reason;
  auto const parsed = varnel::url::parse_url("http://127.0.0.1" + std::string(target));
  if (!parsed) return varnel::NotFound{Reason::bad_target};
  if (parsed->pathname() != "/cb") return varnel::NotFound{Reason::wrong_path};
  if (!parsed->query()) return varnel::NotFound{Reason::no_code};
  for (auto const& [name, value] : varnel::url::read_query(*parsed->query())) {
    if (name != "code") continue;
    if (!code_is_allowed(value)) return varnel::NotFound{Reason::bad_code};
    return ValidCallback{value};
  }
  return varnel::NotFound{Reason::no_code};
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

  std::string const target = varnel::url::utf8_decode_without_bom(input);
  if (!target.empty() && !has_white_space(target)) {
    if (!(judge_callback_request("GET " + std::string(input)) == judge_by_url_parser(target))) {
      fail("the target was judged otherwise than by the URL parser", input);
    }
  }
  return 0;
}
