#pragma once
// The default window icon: the image the shell gives a window that sets none
// of its own. It comes from the application icon group that the executable
// carries, taken at the system's standard icon size: on Windows the icon
// group 32512 of the executable's resources (icons/varnel.rc.in), loaded by
// the system; elsewhere icons/icon.ico embedded as bytes and decoded here.
// Loading never fails loudly: any fault leaves the application without a
// default icon and the start goes on.

#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "shell/context.h"

namespace varnel::config {

#ifndef _WIN32
// The system's standard icon size in pixels (width and height alike).
inline constexpr int SYSTEM_ICON_SIZE = 32;

// Why an icon could not be loaded from an icon group.
enum class IconError {
  MalformedGroup,  // the ICO directory is truncated or not an icon directory
  MissingEntry,    // no image of the requested size
  Monochrome,      // "monochrome icons are not supported"
  NotPng,          // the image is not PNG-encoded (the only form this platform decodes)
  BadPng,          // the PNG does not decode
  SizeMismatch,    // the PNG's dimensions differ from its directory row
};

// Loads the image of `size` by `size` pixels from `ico` (an ICO file: ICONDIR,
// ICONDIRENTRY rows, image data) and decodes it into RGBA, rows top to bottom.
// A width or height byte of 0 in a row means 256.
[[nodiscard]] Result<shell::Icon, IconError> load_icon_from_group(std::span<std::uint8_t const> ico,
                                                                  std::uint32_t size);
#else
// The identifier of the application's icon group among the executable's
// resources.
inline constexpr std::uint16_t APP_ICON_GROUP = 32512;

// Loads icon group APP_ICON_GROUP from the executable's own module as an icon
// of `width` by `height` pixels (the system picks the image and scales it when
// the group holds no image of that size) and reads its bitmaps into RGBA,
// rows top to bottom. Errors: no module handle, the load failed, no icon
// information, "monochrome icons are not supported", a bitmap read that
// returned another number of rows than `height`.
[[nodiscard]] Outcome<shell::Icon> load_icon_from_own_module(std::uint32_t width, std::uint32_t height);
#endif

// The size at which an icon is loaded for a system metric: the metric itself,
// or 32 when the system reports 0 or less.
[[nodiscard]] constexpr std::uint32_t icon_load_size(int metric) {
  return metric <= 0 ? 32u : static_cast<std::uint32_t>(metric);
}

// The application's default window icon: the application icon group's image
// at the system's standard icon size (on Windows SM_CXICON by SM_CYICON).
// Absent on any failure, without output.
[[nodiscard]] std::optional<shell::Icon> load_default_window_icon();

// True when every pixel of `bgra` (four bytes per pixel, alpha last) has alpha
// 0: the icon's colour bitmap then carries no transparency and its mask must
// be read.
[[nodiscard]] bool alpha_all_zero(std::span<std::uint8_t const> bgra);

// The pixel steps that turn an icon's 32-bit colour bitmap, read as blue,
// green, red, alpha, into RGBA in place:
//  - if every alpha is 0 and `mask` (the mask bitmap read the same way) is
//    given, alpha becomes 255 where the mask pixel's first byte is 0 and 0
//    where it is not, for as many pixels as both hold;
//  - otherwise the pixels keep their own alpha and the mask is ignored;
//  - then bytes 0 and 2 of every pixel swap places.
// Trailing bytes short of a whole pixel are left alone.
void icon_pixels_to_rgba(std::span<std::uint8_t> pixels, std::optional<std::span<std::uint8_t const>> mask);

}  // namespace varnel::config
