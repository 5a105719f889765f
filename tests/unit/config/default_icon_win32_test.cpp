// The default window icon on Windows, run under wine: this program links the
// executable's resources (icons/varnel.rc.in), so the system loads icon group
// 32512 from the program's own module, as the product does.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "config/default_icon.h"
#include "icon_rgba_digests.h"

namespace varnel::config {
namespace {

using icon_test::pixel;
using icon_test::Rgba;

struct BitmapSize {
  LONG width = 0, height = 0;
  WORD bits = 0;
};

BitmapSize bitmap_size(HBITMAP bitmap) {
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) return {};
  return {info.bmWidth, info.bmHeight, info.bmBitsPixel};
}

TEST(OwnModuleIcon, EachImageLoadsAtItsOwnSizeUnscaled) {
  HMODULE const module = GetModuleHandleW(nullptr);
  ASSERT_NE(module, nullptr);
  for (auto const& expected : icon_test::ICON_RGBA_DIGESTS) {
    SCOPED_TRACE(std::to_string(expected.size) + " px");
    int const size = static_cast<int>(expected.size);

    // What the system hands out: a 32-bit colour bitmap and a mask, both of
    // exactly the asked size.
    auto const icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(APP_ICON_GROUP), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BitmapSize const colour = bitmap_size(info.hbmColor);
    BitmapSize const mask = bitmap_size(info.hbmMask);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    EXPECT_EQ(colour.width, size);
    EXPECT_EQ(colour.height, size);
    EXPECT_EQ(colour.bits, 32);
    EXPECT_EQ(mask.width, size);
    EXPECT_EQ(mask.height, size);

    // Unscaled: the pixels are that image's own, as the Linux path decodes it
    // (a scaled neighbour would have the size but not the pixels).
    auto const rgba = load_icon_from_own_module(expected.size, expected.size);
    ASSERT_TRUE(rgba.has_value()) << rgba.error();
    EXPECT_EQ(rgba->width, expected.size);
    EXPECT_EQ(rgba->height, expected.size);
    EXPECT_EQ(icon_test::fnv1a64(rgba->rgba), expected.digest);
  }
}

TEST(OwnModuleIcon, SizeWithoutImageIsScaledFromAnother) {
  // The cross-check of the digests above: at a size the group lacks, the
  // system still answers with that size, but with pixels of its own making.
  auto const icon = load_icon_from_own_module(20, 20);
  ASSERT_TRUE(icon.has_value()) << icon.error();
  EXPECT_EQ(icon->width, 20u);
  EXPECT_EQ(icon->rgba.size(), 20u * 20u * 4u);
  for (auto const& expected : icon_test::ICON_RGBA_DIGESTS) {
    EXPECT_NE(icon_test::fnv1a64(icon->rgba), expected.digest);
  }
}

TEST(DefaultIcon, IsTheLinuxPathsImageAtTheSystemIconSize) {
  // wine reports the standard 32 by 32 icon size.
  ASSERT_EQ(GetSystemMetrics(SM_CXICON), 32);
  ASSERT_EQ(GetSystemMetrics(SM_CYICON), 32);

  std::optional<shell::Icon> const icon = load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->width, 32u);
  ASSERT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);
  // Spot pixels first, so a mismatch shows where it lies (red and blue
  // swapped, alpha lost or premultiplied).
  EXPECT_EQ(pixel(*icon, 4, 16), (Rgba{0x1f, 0x2a, 0x6b, 255})) << "navy body";
  EXPECT_EQ(pixel(*icon, 27, 15), (Rgba{0xe0, 0x56, 0x2f, 255})) << "orange-red tab";
  EXPECT_EQ(pixel(*icon, 0, 0), (Rgba{0, 0, 0, 0})) << "transparent corner";
  // Then every pixel, partly transparent edges included.
  EXPECT_EQ(icon_test::fnv1a64(icon->rgba), icon_test::rgba_digest(32));
}

}  // namespace
}  // namespace varnel::config
