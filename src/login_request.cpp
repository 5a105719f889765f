// Judging one received sign-in callback request.

#include "src/login_request.h"

#include <optional>

#include "url/url.h"

namespace varnel {

namespace {

// One code point of well-formed UTF-8 text starting at `at`; moves `at` past
// it. The text comes out of the UTF-8 decoder, so it is well-formed.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  auto const byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  char32_t const lead = byte(at);
  if (lead < 0x80) {
    at += 1;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0xE0) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead < 0xF0) {
    length = 3;
    value = lead & 0x0F;
  } else {
    length = 4;
    value = lead & 0x07;
  }
  for (std::size_t i = 1; i < length && at + i < text.size(); ++i) value = (value << 6) | (byte(at + i) & 0x3F);
  at += length;
  return value;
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
    bool const allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_';
    if (!allowed) return false;
  }
  return true;
}

CallbackRequest judge_callback_request(std::string_view received) {
  // Decode the received bytes, and only those, as UTF-8: each invalid
  // sequence becomes U+FFFD (https://encoding.spec.whatwg.org/#utf-8-decode-without-bom).
  std::string const text = url::utf8_decode_without_bom(received);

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

  // The target parsed as a URL against the loopback address.
  std::string address(CALLBACK_BASE);
  address += *pieces.second;
  auto const parsed = url::parse_url(address);
  if (!parsed) return NotFound{NotFound::Reason::bad_target};

  // The path, with dot segments resolved by the parser, must be "/cb".
  if (parsed->pathname() != CALLBACK_PATH) return NotFound{NotFound::Reason::wrong_path};

  // The first "code" pair of the query; later ones are never looked at.
  if (!parsed->query()) return NotFound{NotFound::Reason::no_code};
  for (auto& [name, value] : url::read_query(*parsed->query())) {
    if (name != CODE_KEY) continue;
    if (!is_valid_code(value)) return NotFound{NotFound::Reason::bad_code};
    return ValidCallback{std::move(value)};
  }
  return NotFound{NotFound::Reason::no_code};
}

CallbackRequest judge_callback_request(std::span<std::uint8_t const> received) {
  return judge_callback_request(std::string_view(reinterpret_cast<char const*>(received.data()), received.size()));
}

}  // namespace varnel
