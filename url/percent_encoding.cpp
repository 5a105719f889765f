// Percent-encoding and UTF-8 decoding — https://url.spec.whatwg.org/#percent-encoded-bytes

#include <cstddef>
#include <string>
#include <string_view>

#include "url/internal.h"
#include "url/url.h"

namespace varnel::url {

using detail::hex_value;
using detail::is_ascii_hex_digit;

static_assert(static_cast<unsigned>(PercentEncodeSet::FormUrlencoded) == 7,
              "the encode-set table holds one bit per set in a byte");

// https://url.spec.whatwg.org/#string-percent-encode-after-encoding, with UTF-8
// as the encoding: UTF-8 encoding a scalar value string gives back its bytes.
void append_percent_encoded(std::string& out, std::string_view input, PercentEncodeSet set,
                            SpaceAsPlus space_as_plus) {
  if (space_as_plus == SpaceAsPlus::No) {
    detail::append_encoded_run(out, input, set);
    return;
  }
  for (char ch : input) {
    auto const c = static_cast<unsigned char>(ch);
    // https://url.spec.whatwg.org/#percent-encode-after-encoding
    // 3.3.1. If spaceAsPlus is true and byte is 0x20 (SP), then append U+002B (+).
    if (c == ' ') {
      out.push_back('+');
      continue;
    }
    detail::append_encoded(out, c, set);
  }
}

std::string percent_encode(std::string_view input, PercentEncodeSet set, SpaceAsPlus space_as_plus) {
  std::string out;
  out.reserve(input.size());
  append_percent_encoded(out, input, set, space_as_plus);
  return out;
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
  // 1. Let output be an empty byte sequence.
  std::string output;
  output.reserve(input.size());
  // 2. For each byte byte in input:
  for (std::size_t i = 0; i < input.size(); ++i) {
    char const byte = input[i];
    // 2.1. If byte is not 0x25 (%), then append byte to output.
    // 2.2. Otherwise, if byte is 0x25 (%) and the next two bytes after byte in
    //      input are not in the ranges 0x30 to 0x39, 0x41 to 0x46, and 0x61 to
    //      0x66, append byte to output.
    if (byte != '%' || i + 2 >= input.size() || !is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) ||
        !is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      output.push_back(byte);
      continue;
    }
    // 2.3. Otherwise: let bytePoint be the two bytes after byte in input,
    //      decoded, and then interpreted as hexadecimal number; append a byte
    //      whose value is bytePoint to output, and skip the next two bytes.
    unsigned const value = hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                           hex_value(static_cast<unsigned char>(input[i + 2]));
    output.push_back(static_cast<char>(value));
    i += 2;
  }
  // 3. Return output.
  return output;
}

namespace {

// Runs the UTF-8 decoder of https://encoding.spec.whatwg.org/#utf-8-decoder
// over `bytes`. For each well-formed sequence it calls on_valid(begin, length);
// for each error it calls on_error() (the decoder's U+FFFD). Returns false as
// soon as a callback returns false.
template <typename OnValid, typename OnError>
bool decode_utf8(std::string_view bytes, OnValid on_valid, OnError on_error) {
  std::size_t needed = 0;  // UTF-8 bytes needed
  std::size_t seen = 0;    // UTF-8 bytes seen
  unsigned lower = 0x80;   // UTF-8 lower boundary
  unsigned upper = 0xBF;   // UTF-8 upper boundary
  std::size_t start = 0;   // where the current sequence began
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto const byte = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      start = i;
      ++i;
      if (byte <= 0x7F) {
        if (!on_valid(start, std::size_t{1})) return false;
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
      } else {
        if (!on_error()) return false;
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      // The byte is not consumed: it starts the next sequence (the decoder's
      // "restore byte to ioQueue").
      needed = 0;
      seen = 0;
      lower = 0x80;
      upper = 0xBF;
      if (!on_error()) return false;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    ++seen;
    ++i;
    if (seen == needed) {
      if (!on_valid(start, needed + 1)) return false;
      needed = 0;
      seen = 0;
    }
  }
  // End of queue with bytes still needed: one error.
  if (needed != 0) return on_error();
  return true;
}

}  // namespace

bool detail::is_valid_utf8(std::string_view bytes) {
  // Fast path: ASCII only.
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  if (i == bytes.size()) return true;
  return decode_utf8(
      bytes.substr(i), [](std::size_t, std::size_t) { return true; }, [] { return false; });
}

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom
void append_utf8_decoded(std::string& out, std::string_view bytes) {
  if (detail::is_valid_utf8(bytes)) {
    out.append(bytes);
    return;
  }
  decode_utf8(
      bytes,
      [&](std::size_t begin, std::size_t length) {
        out.append(bytes.substr(begin, length));
        return true;
      },
      [&] {
        out.append("\xEF\xBF\xBD");  // U+FFFD
        return true;
      });
}

std::string utf8_decode_without_bom(std::string_view bytes) {
  if (detail::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  append_utf8_decoded(out, bytes);
  return out;
}

}  // namespace varnel::url
