/*
 * Provides the text overload of sha256 by viewing the string's bytes, and Base64 through one
 * shared encoder that turns every three input bytes into four characters. The standard alphabet
 * writes "=" padding, while the URL-safe alphabet leaves it out.
 */
#include "platform/digest.h"

namespace varnel::platform {

Sha256Digest sha256(std::string_view text) {
  return sha256(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
}

namespace {

// Whether the last group of four is filled up with "=".
enum class Padding : bool { Omitted, Written };

// https://www.rfc-editor.org/rfc/rfc4648#section-4
std::string encode(std::span<std::uint8_t const> data, char const* alphabet, Padding padding) {
  std::string out;
  // (n+2)/3*4 is the padded length, so 5 bytes reserve 8 characters; unpadded output is never
  // longer.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // The three bytes form 24 bits, which are read as four 6-bit alphabet indices from the top.
    std::uint32_t const n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  std::size_t const rest = data.size() - i;
  // A lone byte fills 12 bits and gives two characters, so 0xFF gives indices 63 and 48.
  if (rest == 1) {
    std::uint32_t const n = std::uint32_t{data[i]} << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (padding == Padding::Written) out += "==";
  } else if (rest == 2) {
    std::uint32_t const n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    if (padding == Padding::Written) out += '=';
  }
  return out;
}

}  // namespace

std::string base64url_encode(std::span<std::uint8_t const> data) {
  return encode(data, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", Padding::Omitted);
}

std::string base64_encode(std::span<std::uint8_t const> data) {
  return encode(data, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", Padding::Written);
}

}  // namespace varnel::platform
