// Percent-encoding and UTF-8 decoding — https://url.spec.whatwg.org/#percent-encoded-bytes

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "url/internal.h"
#include "url/url.h"

namespace varnel::url {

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

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom
void append_utf8_decoded(std::string& out, std::string_view bytes) {
  if (utf8::is_valid(bytes)) {
    out.append(bytes);
    return;
  }
  for (std::size_t at = 0; at < bytes.size();) {
    utf8::Decoded const step = utf8::decode(bytes, at);
    if (step.valid) {
      out.append(bytes.substr(at, step.length));
    } else {
      out.append(utf8::REPLACEMENT_CHARACTER_BYTES);
    }
    at += step.length;
  }
}

std::string utf8_decode_without_bom(std::string_view bytes) {
  if (utf8::is_valid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  append_utf8_decoded(out, bytes);
  return out;
}

}  // namespace varnel::url
