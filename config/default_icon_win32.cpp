// The default window icon on Windows: the system loads the application's icon
// group from the executable's own resources at the system icon size, and its
// colour bitmap (with the mask when the colour carries no alpha) is read back
// as 32-bit pixels and turned into RGBA by the shared pixel steps.

#include "config/default_icon.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace varnel::config {
namespace {

// What LoadImageW and GetIconInfo hand out, released on every way out: both
// bitmaps deleted, the icon destroyed.
class LoadedIcon {
 public:
  explicit LoadedIcon(HICON icon) : icon_(icon) {}
  LoadedIcon(LoadedIcon const&) = delete;
  LoadedIcon& operator=(LoadedIcon const&) = delete;
  ~LoadedIcon() {
    if (info_.hbmColor != nullptr) DeleteObject(info_.hbmColor);
    if (info_.hbmMask != nullptr) DeleteObject(info_.hbmMask);
    DestroyIcon(icon_);
  }

  // Fills in the icon's colour and mask bitmaps; false when GetIconInfo fails.
  bool take_info() { return GetIconInfo(icon_, &info_) != FALSE; }
  HBITMAP colour() const { return info_.hbmColor; }
  HBITMAP mask() const { return info_.hbmMask; }

 private:
  HICON icon_;
  ICONINFO info_{};
};

// A memory device context for GetDIBits, deleted when it goes.
class MemoryDc {
 public:
  MemoryDc() : dc_(CreateCompatibleDC(nullptr)) {}
  MemoryDc(MemoryDc const&) = delete;
  MemoryDc& operator=(MemoryDc const&) = delete;
  ~MemoryDc() {
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Reads `bitmap` as `width` by `height` pixels of 32 bits (blue, green, red,
// alpha), rows from the top: a negative height in the header asks for a
// top-down image. Fails when GetDIBits returns another number of rows.
Outcome<std::vector<std::uint8_t>> read_bitmap(HDC dc, HBITMAP bitmap, std::uint32_t width, std::uint32_t height,
                                               char const* which) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  int const rows = GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  if (rows != static_cast<int>(height)) {
    return Err{std::string("GetDIBits read ") + std::to_string(rows) + " of " + std::to_string(height) +
               " rows of the " + which + " bitmap"};
  }
  return pixels;
}

}  // namespace

Outcome<shell::Icon> load_icon_from_own_module(std::uint32_t width, std::uint32_t height) {
  // The executable's own module, where the icon group is linked.
  HMODULE const module = GetModuleHandleW(nullptr);
  if (module == nullptr) return Err{std::string("no module handle")};

  // Default flags: colour, no shared handle, no scaling beyond what the size asks.
  auto const handle = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(APP_ICON_GROUP), IMAGE_ICON,
                                                    static_cast<int>(width), static_cast<int>(height),
                                                    LR_DEFAULTCOLOR));
  if (handle == nullptr) return Err{std::string("LoadImageW failed")};
  LoadedIcon icon(handle);

  if (!icon.take_info()) return Err{std::string("GetIconInfo failed")};
  // A monochrome icon keeps its image in the mask bitmap alone.
  if (icon.colour() == nullptr) return Err{std::string("monochrome icons are not supported")};

  MemoryDc const dc;
  if (dc.get() == nullptr) return Err{std::string("CreateCompatibleDC failed")};
  auto pixels = read_bitmap(dc.get(), icon.colour(), width, height, "colour");
  if (!pixels) return Err{pixels.error()};

  // Without alpha of its own the colour bitmap is opaque wherever the mask is
  // clear; the mask is read only then.
  std::optional<std::vector<std::uint8_t>> mask;
  if (alpha_all_zero(*pixels)) {
    auto mask_pixels = read_bitmap(dc.get(), icon.mask(), width, height, "mask");
    if (!mask_pixels) return Err{mask_pixels.error()};
    mask = std::move(mask_pixels).value();
  }
  std::optional<std::span<std::uint8_t const>> mask_view;
  if (mask) mask_view = std::span<std::uint8_t const>(*mask);
  icon_pixels_to_rgba(*pixels, mask_view);

  shell::Icon out;
  out.width = width;
  out.height = height;
  out.rgba = std::move(pixels).value();
  return out;
}

std::optional<shell::Icon> load_default_window_icon() {
  // The system's standard icon size; a metric of 0 or less counts as 32.
  std::uint32_t const width = icon_load_size(GetSystemMetrics(SM_CXICON));
  std::uint32_t const height = icon_load_size(GetSystemMetrics(SM_CYICON));
  auto icon = load_icon_from_own_module(width, height);
  // Any failure leaves the application without a default icon; the error is
  // discarded on purpose.
  if (!icon) return std::nullopt;
  return std::move(icon).value();
}

}  // namespace varnel::config
