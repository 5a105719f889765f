#pragma once
// Helpers shared by the url layer's sources: code point classes, the
// percent-encode set table and path segment tests. Not part of the layer's interface.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "url/url.h"

namespace varnel::url::detail {

// One bit per percent-encode set, for every byte. Bytes >= 0x80 are in all of
// them (each set includes every code point above U+007E, and UTF-8 encodes
// those as bytes >= 0x80).
inline constexpr std::array<std::uint8_t, 256> ENCODE_SETS = [] {
  std::array<std::uint8_t, 256> table{};
  auto bit = [](PercentEncodeSet s) { return static_cast<std::uint8_t>(1U << static_cast<unsigned>(s)); };
  auto add = [&](PercentEncodeSet s, std::string_view bytes) {
    for (char b : bytes) table[static_cast<unsigned char>(b)] |= bit(s);
  };
  using S = PercentEncodeSet;
  // https://url.spec.whatwg.org/#c0-control-percent-encode-set: C0 controls and > U+007E.
  for (unsigned c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7E) table[c] = 0xFF;
  }
  // https://url.spec.whatwg.org/#fragment-percent-encode-set
  add(S::Fragment, " \"<>`");
  // https://url.spec.whatwg.org/#query-percent-encode-set
  add(S::Query, " \"#<>");
  // https://url.spec.whatwg.org/#special-query-percent-encode-set
  add(S::SpecialQuery, " \"#<>'");
  // https://url.spec.whatwg.org/#path-percent-encode-set: query set and ? ^ ` { }.
  std::string_view const path = " \"#<>?^`{}";
  add(S::Path, path);
  // https://url.spec.whatwg.org/#userinfo-percent-encode-set: path set and / : ; = @ [ \ ] ^ |.
  std::string_view const userinfo = "/:;=@[\\]^|";
  add(S::Userinfo, path);
  add(S::Userinfo, userinfo);
  // https://url.spec.whatwg.org/#component-percent-encode-set: userinfo set and $ % & + ,.
  std::string_view const component = "$%&+,";
  add(S::Component, path);
  add(S::Component, userinfo);
  add(S::Component, component);
  // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set:
  // component set and ! ' ( ) ~.
  add(S::FormUrlencoded, path);
  add(S::FormUrlencoded, userinfo);
  add(S::FormUrlencoded, component);
  add(S::FormUrlencoded, "!'()~");
  return table;
}();

constexpr bool in_encode_set(unsigned char c, PercentEncodeSet set) {
  return (ENCODE_SETS[c] >> static_cast<unsigned>(set)) & 1U;
}

inline constexpr char UPPER_HEX[] = "0123456789ABCDEF";

inline void append_percent_encoded_byte(std::string& out, unsigned char c) {
  char const encoded[3] = {'%', UPPER_HEX[c >> 4], UPPER_HEX[c & 0xF]};
  out.append(encoded, 3);
}

// Appends one byte, percent-encoded when it is in `set`.
inline void append_encoded(std::string& out, unsigned char c, PercentEncodeSet set) {
  if (in_encode_set(c, set)) {
    append_percent_encoded_byte(out, c);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// Appends `input` with every byte in `set` percent-encoded, copying the runs of
// bytes between them whole.
inline void append_encoded_run(std::string& out, std::string_view input, PercentEncodeSet set) {
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t j = i;
    while (j < input.size() && !in_encode_set(static_cast<unsigned char>(input[j]), set)) ++j;
    out.append(input.data() + i, j - i);
    if (j == input.size()) break;
    append_percent_encoded_byte(out, static_cast<unsigned char>(input[j]));
    i = j + 1;
  }
}

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// "%2e" or "%2E": a "." percent-encoded.
constexpr bool is_encoded_dot(std::string_view s) {
  return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E');
}

// https://url.spec.whatwg.org/#single-dot-path-segment
constexpr bool is_single_dot_segment(std::string_view s) { return s == "." || is_encoded_dot(s); }

// https://url.spec.whatwg.org/#double-dot-path-segment
constexpr bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2:  // ".."
      return s == "..";
    case 4:  // ".%2e" or "%2e."
      return (s[0] == '.' && is_encoded_dot(s.substr(1))) || (s[3] == '.' && is_encoded_dot(s.substr(0, 3)));
    case 6:  // "%2e%2e"
      return is_encoded_dot(s.substr(0, 3)) && is_encoded_dot(s.substr(3));
    default:
      return false;
  }
}

// https://url.spec.whatwg.org/#windows-drive-letter
constexpr bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
// https://url.spec.whatwg.org/#normalized-windows-drive-letter
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char const third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// https://url.spec.whatwg.org/#special-scheme
enum class SchemeKind : std::uint8_t { NotSpecial, Http, Https, Ws, Wss, Ftp, File };
SchemeKind scheme_kind(std::string_view scheme);
std::optional<std::uint16_t> default_port(SchemeKind kind);

// https://url.spec.whatwg.org/#concept-host-serializer, appending to `output`.
void append_serialized_host(std::string& output, Host const& host);

}  // namespace varnel::url::detail
