// Judging one received sign-in callback request.

#include "src/login_request.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/secret.h"
#include "url/url.h"

namespace varnel {

namespace {

// One code point of well-formed UTF-8 text starting at `at`; moves `at` past
// it. The text comes out of the UTF-8 decoder, so it is well-formed.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  utf8::Decoded const step = utf8::decode(text, at);
  at += step.length;
  return step.code_point;
}

// The first two pieces of `line` split at runs of white space, empty pieces
// skipped (what is after them is not needed).
struct FirstTwo {
  std::optional<std::string_view> first;
  std::optional<std::string_view> second;
};

FirstTwo first_two_pieces(std::string_view line) {
  FirstTwo out;
  std::size_t at = 0;
  while (at < line.size() && !out.second) {
    // Skip a run of white space.
    while (at < line.size()) {
      std::size_t next = at;
      if (!is_unicode_white_space(next_code_point(line, next))) break;
      at = next;
    }
    if (at >= line.size()) break;
    // Take a piece up to the next white space or the end.
    std::size_t const start = at;
    while (at < line.size()) {
      std::size_t next = at;
      if (is_unicode_white_space(next_code_point(line, next))) break;
      at = next;
    }
    std::string_view const piece = line.substr(start, at - start);
    if (!out.first) {
      out.first = piece;
    } else {
      out.second = piece;
    }
  }
  return out;
}

// A request target cut where the URL parser would cut it, given the base
// "http://127.0.0.1": the part before the query, and the query, if any.
struct SplitTarget {
  std::string_view before_query;
  bool cut = false;  // a "?" or "#" followed before_query
  std::optional<std::string_view> query;
};

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

SplitTarget split_target(std::string_view target) {
  // https://url.spec.whatwg.org/#concept-basic-url-parser 1.3: trailing C0
  // control or space goes first.
  while (!target.empty() && is_c0_control_or_space(target.back())) target.remove_suffix(1);
  std::size_t const end = target.find_first_of("?#");
  if (end == std::string_view::npos) return {target, false, std::nullopt};
  SplitTarget split{target.substr(0, end), true, std::nullopt};
  if (target[end] == '?') {
    std::string_view const rest = target.substr(end + 1);
    split.query = rest.substr(0, rest.find('#'));
  }
  return split;
}

// "+" as space, then percent-decoded: the bytes of one name or value of the
// form-urlencoded parser before its UTF-8 decoding, which changes no pure
// ASCII text and turns anything else into text that is neither "code" nor a
// valid code. Both copies are sized once; the caller wipes the result.
std::string form_decode(std::string_view bytes) {
  std::string plus_as_space(bytes);
  platform::WipeAtScopeEnd const wipe(plus_as_space);
  std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
  return url::percent_decode(plus_as_space);
}

// https://url.spec.whatwg.org/#concept-urlencoded-parser, up to the first
// pair whose name is "code": its value must be a valid code.
CallbackRequest judge_code(std::string_view query) {
  std::size_t begin = 0;
  while (begin <= query.size()) {
    std::size_t end = query.find('&', begin);
    if (end == std::string_view::npos) end = query.size();
    std::string_view const bytes = query.substr(begin, end - begin);
    begin = end + 1;
    if (bytes.empty()) continue;
    std::size_t const equals = bytes.find('=');
    std::string name = form_decode(bytes.substr(0, equals));
    platform::WipeAtScopeEnd const wipe_name(name);
    if (name != CODE_KEY) continue;
    std::string value = form_decode(equals == std::string_view::npos ? std::string_view{} : bytes.substr(equals + 1));
    if (!is_valid_code(value)) {
      platform::wipe(value);
      return NotFound{NotFound::Reason::bad_code};
    }
    return ValidCallback{std::move(value)};
  }
  return NotFound{NotFound::Reason::no_code};
}

}  // namespace

// https://www.unicode.org/Public/UCD/latest/ucd/PropList.txt, White_Space.
bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return false;
  }
}

bool is_valid_code(std::string_view code) {
  if (code.size() < MIN_CODE_BYTES || code.size() > MAX_CODE_BYTES) return false;
  for (char const c : code) {
    if (!is_ascii_alphanumeric(c) && c != '-' && c != '_') return false;
  }
  return true;
}

CallbackRequest judge_callback_request(std::string_view received) {
  // The request holds the code, so every copy of it made here is wiped
  // before it is freed: the decoded text is sized once and wiped on the way
  // out, and the query, where the code stands, is read straight from it.
  std::string text;
  platform::WipeAtScopeEnd const wipe_text(text);

  // Decode the received bytes, and only those, as UTF-8: each invalid
  // sequence becomes U+FFFD (https://encoding.spec.whatwg.org/#utf-8-decode-without-bom).
  text.reserve(3 * received.size());
  url::append_utf8_decoded(text, received);

  // The first line: up to the first line feed, without it and without one
  // carriage return right before it; without a line feed, the whole text.
  // An empty text has no line.
  if (text.empty()) return NotFound{NotFound::Reason::no_line};
  std::string_view line = text;
  if (auto const feed = line.find('\n'); feed != std::string_view::npos) {
    line = line.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }

  // Split at runs of Unicode white space: "GET" exactly, then the target.
  // The HTTP version and everything else are not looked at.
  auto const pieces = first_two_pieces(line);
  if (!pieces.first || *pieces.first != "GET") return NotFound{NotFound::Reason::not_get};
  if (!pieces.second) return NotFound{NotFound::Reason::no_target};

  // The target is judged as the URL "http://127.0.0.1" + target. The URL
  // parser first drops trailing C0 controls and spaces (the target holds no
  // tab or newline: those split the line). After this base's host, the
  // first "?" or "#" ends the host and the path whatever comes before it,
  // and a "?" before any "#" starts the query, which ends at the next "#".
  // So the part before the query is parsed as a URL, and the query is read
  // from the text itself: the parser would percent-encode it and reading
  // the pairs percent-decodes it again, which gives back the same bytes.
  SplitTarget const target = split_target(*pieces.second);

  // Where the target was cut, an empty fragment keeps the parser from
  // dropping C0 controls at the end of the part before the query, which in
  // the whole target were not at its end.
  std::string address(CALLBACK_BASE);
  address += target.before_query;
  if (target.cut) address += '#';
  auto const parsed = url::parse_url(address);
  if (!parsed) return NotFound{NotFound::Reason::bad_target};

  // The path, with dot segments resolved by the parser, must be "/cb".
  if (parsed->pathname() != CALLBACK_PATH) return NotFound{NotFound::Reason::wrong_path};

  // The first "code" pair of the query; later ones are never looked at.
  if (!target.query) return NotFound{NotFound::Reason::no_code};
  return judge_code(*target.query);
}

CallbackRequest judge_callback_request(std::span<std::uint8_t const> received) {
  return judge_callback_request(std::string_view(reinterpret_cast<char const*>(received.data()), received.size()));
}

}  // namespace varnel
