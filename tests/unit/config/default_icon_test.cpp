// The default window icon: the embedded icon group's image at the system icon
// size, its failure rules, and the pixel steps of the bitmap-based loader.

#include "config/default_icon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/icon_data/icon_data.h"
#include "icon_rgba_digests.h"

namespace varnel::config {
namespace {

using Bytes = std::vector<std::uint8_t>;

using icon_test::pixel;
using icon_test::Rgba;

constexpr Rgba navy{0x1f, 0x2a, 0x6b, 255};
constexpr Rgba white{255, 255, 255, 255};
constexpr Rgba clear{0, 0, 0, 0};

TEST(DefaultIcon, IsTheLogoAtThirtyTwoPixels) {
  std::optional<shell::Icon> const icon = load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->width, 32u);
  ASSERT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);

  // The body covers the middle of the image completely.
  for (std::uint32_t y = 8; y < 24; ++y) {
    for (std::uint32_t x = 8; x < 24; ++x) {
      ASSERT_EQ(pixel(*icon, x, y).a, 255) << "at " << x << "," << y;
    }
  }
  struct Row {
    char const* name;
    std::uint32_t x, y;
    Rgba expected;
  };
  // One pixel is two canvas units; these pixels lie wholly inside one shape.
  Row const rows[] = {
      {"body left of the stroke", 4, 16, navy},
      {"body below the stroke", 16, 26, navy},
      {"body above the stroke", 16, 4, navy},
      {"stroke, upper arc", 12, 8, white},
      {"green tab", 27, 6, {0x2e, 0x8f, 0x6a, 255}},
      {"orange-red tab", 27, 15, {0xe0, 0x56, 0x2f, 255}},
      {"amber tab", 27, 23, {0xe6, 0xa2, 0x3c, 255}},
      {"top left corner", 0, 0, clear},
      {"top right corner", 31, 0, clear},
      {"bottom left corner", 0, 31, clear},
      {"bottom right corner", 31, 31, clear},
      {"between tabs", 28, 11, clear},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(pixel(*icon, row.x, row.y), row.expected);
  }
}

TEST(DefaultIcon, LoadSizeFollowsTheSystemMetric) {
  struct Row {
    char const* name;
    int metric;
    std::uint32_t size;
  };
  Row const rows[] = {
      {"16", 16, 16}, {"24", 24, 24}, {"32", 32, 32},     {"48", 48, 48},
      {"64", 64, 64}, {"256", 256, 256}, {"zero counts as 32", 0, 32}, {"negative counts as 32", -4, 32},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const icon = load_icon_from_group(app_icon_group(), icon_load_size(row.metric));
    ASSERT_TRUE(icon.has_value());
    // The image of exactly that size, unscaled: transparent corner, opaque body.
    EXPECT_EQ(icon->width, row.size);
    EXPECT_EQ(icon->height, row.size);
    EXPECT_EQ(icon->rgba.size(), std::size_t{row.size} * row.size * 4);
    EXPECT_EQ(pixel(*icon, 0, 0), clear);
    EXPECT_EQ(pixel(*icon, row.size / 8, row.size / 2), navy);
  }
}

TEST(DefaultIcon, EveryImageDecodesToTheSharedDigest) {
  // The Windows loader is checked against the same digests.
  for (auto const& expected : icon_test::ICON_RGBA_DIGESTS) {
    SCOPED_TRACE(std::to_string(expected.size) + " px");
    auto const icon = load_icon_from_group(app_icon_group(), expected.size);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon_test::fnv1a64(icon->rgba), expected.digest)
        << std::hex << "new digest: 0x" << icon_test::fnv1a64(icon->rgba);
  }
}

// Offsets into the embedded group: the 32-pixel image is the third row.
constexpr std::size_t row32 = 6 + 2 * 16;

void put_u32le(Bytes& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t u32le(Bytes const& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

TEST(DefaultIcon, BrokenGroupsLeaveNoIconSilently) {
  auto const original = app_icon_group();
  Bytes const group(original.begin(), original.end());
  std::uint32_t const png32 = u32le(group, row32 + 12);

  struct Row {
    char const* name;
    void (*corrupt)(Bytes&, std::uint32_t png32);
    std::uint32_t size;
    IconError error;
  };
  Row const rows[] = {
      {"no entry of that size", [](Bytes&, std::uint32_t) {}, 128, IconError::MissingEntry},
      {"empty directory", [](Bytes& b, std::uint32_t) { b[4] = 0; }, 32, IconError::MissingEntry},
      {"cursor directory", [](Bytes& b, std::uint32_t) { b[2] = 2; }, 32, IconError::MalformedGroup},
      {"directory cut short", [](Bytes& b, std::uint32_t) { b.resize(50); }, 32, IconError::MalformedGroup},
      {"image beyond the file", [](Bytes& b, std::uint32_t) { put_u32le(b, row32 + 12, 0xFFFFFFF0u); }, 32,
       IconError::MalformedGroup},
      {"size beyond the file", [](Bytes& b, std::uint32_t) { put_u32le(b, row32 + 8, 0x7FFFFFFFu); }, 32,
       IconError::MalformedGroup},
      {"monochrome entry", [](Bytes& b, std::uint32_t) { b[row32 + 6] = 1; }, 32, IconError::Monochrome},
      {"bitmap entry", [](Bytes& b, std::uint32_t at) { b[at] = 40; }, 32, IconError::NotPng},
      {"IDAT byte flipped (CRC mismatch)", [](Bytes& b, std::uint32_t at) { b[at + 8 + 25 + 8 + 10] ^= 0x55; }, 32,
       IconError::BadPng},
      {"PNG cut in half",
       [](Bytes& b, std::uint32_t) { put_u32le(b, row32 + 8, u32le(b, row32 + 8) / 2); }, 32, IconError::BadPng},
      {"row points at the 16-pixel image",
       [](Bytes& b, std::uint32_t) {
         put_u32le(b, row32 + 8, u32le(b, 6 + 8));
         put_u32le(b, row32 + 12, u32le(b, 6 + 12));
       },
       32, IconError::SizeMismatch},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes broken = group;
    row.corrupt(broken, png32);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto const icon = load_icon_from_group(broken, row.size);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(icon.has_value());
    EXPECT_EQ(icon.error(), row.error);
  }
}

TEST(IconPixels, BitmapStepsGiveRgba) {
  struct Row {
    char const* name;
    Bytes bgra;
    std::optional<Bytes> mask;
    Bytes rgba;
  };
  Row const rows[] = {
      {"own alpha: blue and red swap, alpha kept", {1, 2, 3, 4, 10, 20, 30, 0}, std::nullopt,
       {3, 2, 1, 4, 30, 20, 10, 0}},
      {"no alpha anywhere: a clear mask pixel is opaque, a set one transparent",
       {1, 2, 3, 0, 4, 5, 6, 0},
       Bytes{0, 9, 9, 9, 255, 0, 0, 0},
       {3, 2, 1, 255, 6, 5, 4, 0}},
      {"only the mask pixel's first byte counts", {1, 2, 3, 0}, Bytes{1, 0, 0, 0}, {3, 2, 1, 0}},
      {"one non-zero alpha: the mask is not applied", {1, 2, 3, 0, 4, 5, 6, 7}, Bytes{0, 0, 0, 0, 0, 0, 0, 0},
       {3, 2, 1, 0, 6, 5, 4, 7}},
      {"mask shorter than the colour: the rest keep alpha 0",
       {1, 2, 3, 0, 4, 5, 6, 0},
       Bytes{0, 0, 0, 0},
       {3, 2, 1, 255, 6, 5, 4, 0}},
      {"mask longer than the colour", {1, 2, 3, 0}, Bytes{0, 0, 0, 0, 0, 0, 0, 0}, {3, 2, 1, 255}},
      {"no alpha and no mask read", {1, 2, 3, 0}, std::nullopt, {3, 2, 1, 0}},
      {"bytes short of a whole pixel stay", {1, 2, 3, 4, 5, 6}, std::nullopt, {3, 2, 1, 4, 5, 6}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes pixels = row.bgra;
    std::optional<std::span<std::uint8_t const>> mask;
    if (row.mask) mask = std::span<std::uint8_t const>(*row.mask);
    icon_pixels_to_rgba(pixels, mask);
    EXPECT_EQ(pixels, row.rgba);
  }
}

TEST(IconPixels, MaskIsNeededOnlyWithoutAlpha) {
  EXPECT_TRUE(alpha_all_zero(Bytes{1, 2, 3, 0, 255, 255, 255, 0}));
  EXPECT_FALSE(alpha_all_zero(Bytes{1, 2, 3, 0, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace varnel::config
