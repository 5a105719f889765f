#pragma once
// Writers for the application's icon files: a minimal PNG encoder (IHDR, one
// IDAT, IEND and nothing else) and the ICO and ICNS containers that wrap the
// PNG images. Pure byte producers with no rasteriser, so they are testable on
// their own; tools/render_icons feeds them the rendered logo.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace varnel::tools {

// A straight (not premultiplied) RGBA image, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Encodes `image` as a PNG file: 8-bit RGBA (colour type 6), compression 0,
// filter method 0 (adaptive filter chosen per row), not interlaced, with the
// chunks IHDR, a single IDAT and IEND only. Aborts on a malformed image.
[[nodiscard]] std::vector<std::uint8_t> encode_png(RgbaImage const& image);

// One square PNG image placed in an icon container.
struct IconImage {
  std::uint32_t size = 0;         // width and height in pixels
  std::vector<std::uint8_t> png;  // complete PNG file
};

// An ICO file holding `images` in the given order: ICONDIR (reserved 0, type 1,
// count) then one ICONDIRENTRY per image (width/height byte, 0 meaning 256;
// colour count 0; reserved 0; planes 1; bit count 32; byte size; offset), then
// the PNG data. Sizes above 256 are not representable and abort.
[[nodiscard]] std::vector<std::uint8_t> build_ico(std::span<IconImage const> images);

// One ICNS element: a four-character type (e.g. "ic07") and its PNG data.
struct IcnsElement {
  std::string_view type;
  std::vector<std::uint8_t> png;
};

// An ICNS file: magic "icns", total length (big-endian), then each element as
// type, length including its 8-byte header (big-endian) and data.
[[nodiscard]] std::vector<std::uint8_t> build_icns(std::span<IcnsElement const> elements);

}  // namespace varnel::tools
