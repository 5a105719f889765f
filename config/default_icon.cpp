#include "config/default_icon.h"

#include <algorithm>
#include <utility>

// The pixel steps shared by every loader that reads an icon's bitmaps.
namespace varnel::config {

bool alpha_all_zero(std::span<std::uint8_t const> bgra) {
  for (std::size_t i = 3; i < bgra.size(); i += 4) {
    if (bgra[i] != 0) return false;
  }
  return true;
}

void icon_pixels_to_rgba(std::span<std::uint8_t> pixels, std::optional<std::span<std::uint8_t const>> mask) {
  std::size_t const pixel_count = pixels.size() / 4;
  // With no alpha of its own, the mask decides: a clear mask pixel (first
  // byte 0) is opaque, a set one transparent; only as many pixels as both hold.
  if (mask && alpha_all_zero(pixels)) {
    std::size_t const n = std::min(pixel_count, mask->size() / 4);
    for (std::size_t i = 0; i < n; ++i) {
      pixels[i * 4 + 3] = (*mask)[i * 4] == 0 ? 255 : 0;
    }
  }
  // Blue, green, red, alpha becomes red, green, blue, alpha.
  for (std::size_t i = 0; i < pixel_count; ++i) {
    std::swap(pixels[i * 4], pixels[i * 4 + 2]);
  }
}

}  // namespace varnel::config
