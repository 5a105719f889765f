#pragma once
// UTF-8, one scalar value at a time. Decoding follows the Encoding Standard's
// UTF-8 decoder (https://encoding.spec.whatwg.org/#utf-8-decoder): no overlong
// forms, no surrogates, nothing above U+10FFFF, and an ill-formed sequence is
// replaced as a whole by one U+FFFD, its first byte that cannot continue it
// left to start the next sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::utf8 {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';
// U+FFFD encoded as UTF-8.
inline constexpr std::string_view REPLACEMENT_CHARACTER_BYTES = "\xEF\xBF\xBD";

// One decoding step: a scalar value and the bytes it took; or, for an
// ill-formed sequence, U+FFFD and the bytes that one U+FFFD replaces (at least
// one: the decoder's maximal subpart).
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the sequence that starts at `at` (which must be before the end).
constexpr Decoded decode(std::string_view text, std::size_t at) {
  auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char const lead = byte(at);
  if (lead <= 0x7F) return {lead, 1, true};
  std::size_t needed = 0;     // continuation bytes the lead byte asks for
  char32_t value = 0;
  unsigned char lower = 0x80;  // bounds of the next continuation byte
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0FU;
    if (lead == 0xE0) lower = 0xA0;  // no overlong forms
    if (lead == 0xED) upper = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07U;
    if (lead == 0xF0) lower = 0x90;  // no overlong forms
    if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
  } else {
    return {REPLACEMENT_CHARACTER, 1, false};
  }
  std::size_t length = 1;
  for (; length <= needed; ++length) {
    // A byte out of bounds is not taken: it starts the next sequence.
    if (at + length >= text.size()) return {REPLACEMENT_CHARACTER, length, false};
    unsigned char const next = byte(at + length);
    if (next < lower || next > upper) return {REPLACEMENT_CHARACTER, length, false};
    lower = 0x80;
    upper = 0xBF;
    value = (value << 6) | (next & 0x3FU);
  }
  return {value, length, true};
}

// True when `bytes` is well-formed UTF-8: decoding it replaces nothing.
constexpr bool is_valid(std::string_view bytes) {
  std::size_t at = 0;
  // Runs of ASCII need no decoding.
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    Decoded const d = decode(bytes, at);
    if (!d.valid) return false;
    at += d.length;
  }
  return true;
}

// Appends the UTF-8 encoding of the scalar value `c`.
inline void append(std::string& out, char32_t c) {
  auto const put = [&](char32_t v) { out.push_back(static_cast<char>(static_cast<unsigned char>(v))); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace varnel::utf8
