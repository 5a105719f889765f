// The default window icon where the executable carries no Windows resources:
// the icon group is compiled in as bytes (icons/icon.ico) and its PNG image of
// the system icon size is decoded with libpng.

#include "config/default_icon.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "config/icon_data/icon_data.h"

namespace varnel::config {
namespace {

constexpr std::size_t ICONDIR_SIZE = 6;
constexpr std::size_t ICONDIRENTRY_SIZE = 16;
constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t u16le(std::span<std::uint8_t const> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}

std::uint32_t u32le(std::span<std::uint8_t const> b, std::size_t at) {
  return u16le(b, at) | u16le(b, at + 2) << 16;
}

// Decodes a PNG image of exactly `size` by `size` pixels into RGBA. libpng's
// simplified reader converts every colour type and depth to 8-bit RGBA and
// reports failures through the image record, writing nothing to the console.
Result<shell::Icon, IconError> decode_png(std::span<std::uint8_t const> png, std::uint32_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    return Err{IconError::BadPng};
  }
  if (image.width != size || image.height != size) {
    png_image_free(&image);
    return Err{IconError::SizeMismatch};
  }
  image.format = PNG_FORMAT_RGBA;
  shell::Icon icon;
  icon.width = size;
  icon.height = size;
  icon.rgba.resize(std::size_t{size} * size * 4);
  // Row stride 0: rows packed, top to bottom. The reader frees `image` itself.
  if (png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) == 0) {
    return Err{IconError::BadPng};
  }
  return icon;
}

}  // namespace

Result<shell::Icon, IconError> load_icon_from_group(std::span<std::uint8_t const> ico, std::uint32_t size) {
  // ICONDIR: reserved 0, type 1 (icon), image count.
  if (ico.size() < ICONDIR_SIZE || u16le(ico, 0) != 0 || u16le(ico, 2) != 1) {
    return Err{IconError::MalformedGroup};
  }
  std::size_t const count = u16le(ico, 4);
  if (ico.size() < ICONDIR_SIZE + count * ICONDIRENTRY_SIZE) return Err{IconError::MalformedGroup};

  for (std::size_t i = 0; i < count; ++i) {
    std::size_t const row = ICONDIR_SIZE + i * ICONDIRENTRY_SIZE;
    // ICONDIRENTRY: width, height (0 meaning 256), colour count, reserved,
    // planes, bit count, byte size, offset.
    std::uint32_t const width = ico[row] == 0 ? 256u : ico[row];
    std::uint32_t const height = ico[row + 1] == 0 ? 256u : ico[row + 1];
    if (width != size || height != size) continue;

    std::uint32_t const bit_count = u16le(ico, row + 6);
    std::size_t const byte_size = u32le(ico, row + 8);
    std::size_t const offset = u32le(ico, row + 12);
    if (offset > ico.size() || byte_size > ico.size() - offset) return Err{IconError::MalformedGroup};
    if (bit_count == 1) return Err{IconError::Monochrome};

    std::span<std::uint8_t const> const image = ico.subspan(offset, byte_size);
    if (image.size() < sizeof PNG_SIGNATURE ||
        !std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), image.begin())) {
      // NOTE: entries in the older bitmap form are valid ICO but never
      // produced for this application; only PNG entries are decoded here.
      return Err{IconError::NotPng};
    }
    return decode_png(image, size);
  }
  return Err{IconError::MissingEntry};
}

std::optional<shell::Icon> load_default_window_icon() {
  // The system's standard icon size (0 or less counts as 32): that image of
  // the embedded icon group, decoded.
  auto icon = load_icon_from_group(app_icon_group(), icon_load_size(SYSTEM_ICON_SIZE));
  // Any failure leaves the application without a default icon; the error is
  // discarded on purpose.
  if (!icon) return std::nullopt;
  return std::move(icon).value();
}

}  // namespace varnel::config
