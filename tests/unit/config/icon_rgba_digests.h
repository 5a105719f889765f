#pragma once
// What each image of the application icon group (icons/icon.ico) decodes to:
// an FNV-1a 64-bit digest of its RGBA, rows top to bottom. The Linux test
// (default_icon_test) checks them against libpng's decoding of the embedded
// group and the Windows test (default_icon_win32_test) against what the system
// loads from the executable's resources, so the two paths agree pixel for
// pixel. When the icons are drawn anew, default_icon_test prints the new
// digests.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

#include "shell/context.h"

namespace varnel::icon_test {

struct IconRgbaDigest {
  std::uint32_t size;  // width and height in pixels
  std::uint64_t digest;
};

inline constexpr IconRgbaDigest ICON_RGBA_DIGESTS[] = {
    {16, 0x23697578f6f53c35}, {24, 0x89502eafd2b2128c}, {32, 0xb8a559201ff7b831},
    {48, 0x78496e9cd04dc330}, {64, 0x91300b6ffbedec91}, {256, 0x65020315d4743ac2},
};

// The digest of the image of `size` pixels; 0 when the group has none.
constexpr std::uint64_t rgba_digest(std::uint32_t size) {
  for (auto const& entry : ICON_RGBA_DIGESTS) {
    if (entry.size == size) return entry.digest;
  }
  return 0;
}

// FNV-1a, 64 bits: a change to any byte changes the digest.
inline std::uint64_t fnv1a64(std::span<std::uint8_t const> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::uint8_t const b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3u;
  }
  return hash;
}

// One pixel of an icon, compared and printed as a whole.
struct Rgba {
  std::uint8_t r, g, b, a;
  friend bool operator==(Rgba const&, Rgba const&) = default;
};

inline void PrintTo(Rgba const& p, std::ostream* os) {
  *os << "(" << int{p.r} << "," << int{p.g} << "," << int{p.b} << "," << int{p.a} << ")";
}

inline Rgba pixel(shell::Icon const& icon, std::uint32_t x, std::uint32_t y) {
  std::size_t const at = (std::size_t{y} * icon.width + x) * 4;
  return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

}  // namespace varnel::icon_test
