#pragma once
// ASCII code point classes and case mapping on single bytes
// (https://infra.spec.whatwg.org/#ascii-code-point and friends). A byte at or
// above 0x80 is in no class and maps to itself. They take char and unsigned
// char alike, so callers need no casts.

#include <concepts>

namespace varnel {

template <typename C>
concept AsciiByte = std::same_as<C, char> || std::same_as<C, unsigned char>;

template <AsciiByte C>
constexpr bool is_ascii_digit(C c) {
  return c >= '0' && c <= '9';
}
template <AsciiByte C>
constexpr bool is_ascii_upper_alpha(C c) {
  return c >= 'A' && c <= 'Z';
}
template <AsciiByte C>
constexpr bool is_ascii_lower_alpha(C c) {
  return c >= 'a' && c <= 'z';
}
template <AsciiByte C>
constexpr bool is_ascii_alpha(C c) {
  return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
template <AsciiByte C>
constexpr bool is_ascii_alphanumeric(C c) {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
template <AsciiByte C>
constexpr bool is_ascii_hex_digit(C c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
template <AsciiByte C>
constexpr C to_ascii_lower(C c) {
  return is_ascii_upper_alpha(c) ? static_cast<C>(c + ('a' - 'A')) : c;
}
// The value of an ASCII hex digit (which `c` must be).
template <AsciiByte C>
constexpr unsigned hex_value(C c) {
  if (is_ascii_digit(c)) return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>(to_ascii_lower(c) - 'a' + 10);
}

}  // namespace varnel
