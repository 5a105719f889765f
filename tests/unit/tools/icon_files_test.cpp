// The committed icon files (icons/) and the writer that produces them: every
// PNG is 8-bit RGBA with IHDR, one IDAT and IEND only; the ICO and ICNS
// containers index their PNGs exactly.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/render_icons/icon_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An unopened stream yields an empty vector, which is why callers assert that the result is not
// empty.
Bytes read_file(std::string const& name) {
  std::ifstream file(std::string(VARNEL_ICONS_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Big-endian read with no bounds check; callers make sure four bytes are there.
std::uint32_t be32(Bytes const& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
         std::uint32_t{b[at + 3]};
}
// Returns a 32-bit value, so le32 can shift the upper half left by 16 without overflow.
std::uint32_t le16(Bytes const& b, std::size_t at) { return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t le32(Bytes const& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

struct Ihdr {
  std::uint32_t width, height;
  int bit_depth, colour_type, compression, filter, interlace;
};

// Walks the PNG's chunks, checking the signature and every CRC; records the
// chunk types in order. Fails the test (and returns nullopt) on a malformed file.
std::optional<Ihdr> check_png(Bytes const& png, std::vector<std::string>& types) {
  // The 8-byte signature every PNG file starts with.
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) {
    ADD_FAILURE() << "no PNG signature";
    return std::nullopt;
  }
  std::optional<Ihdr> ihdr;
  std::size_t at = 8;
  while (at < png.size()) {
    // Twelve bytes is the smallest chunk: a 4-byte length, a 4-byte type and a 4-byte CRC, with no
    // data.
    if (png.size() - at < 12) {
      ADD_FAILURE() << "truncated chunk header at " << at;
      return std::nullopt;
    }
    std::uint32_t const length = be32(png, at);
    // Written as a subtraction so a huge length cannot wrap the sum around. The check above
    // guarantees that size - at - 12 does not underflow.
    if (png.size() - at - 12 < length) {
      ADD_FAILURE() << "chunk overruns the file at " << at;
      return std::nullopt;
    }
    std::string const type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    // The CRC covers the type and data but not the length field; crc32(0, Z_NULL, 0) supplies
    // zlib's starting value.
    uLong const crc = crc32(crc32(0L, Z_NULL, 0), png.data() + at + 4, length + 4);
    EXPECT_EQ(be32(png, at + 8 + length), crc) << type << " CRC";
    // An IHDR of any other length is not recorded, so ihdr stays empty and expect_icon_png's
    // assertion fails.
    if (type == "IHDR" && length == 13) {
      std::size_t const d = at + 8;
      ihdr = Ihdr{be32(png, d), be32(png, d + 4), png[d + 8], png[d + 9], png[d + 10], png[d + 11], png[d + 12]};
    }
    types.push_back(type);
    // Steps past length, type, data and CRC. A file that ends mid-chunk is caught by the header
    // check on the next pass.
    at += 12 + length;
  }
  return ihdr;
}

// The chunk and header rules every icon PNG obeys, at `width` by `height` pixels.
void expect_icon_png(Bytes const& png, std::uint32_t width, std::uint32_t height) {
  std::vector<std::string> types;
  std::optional<Ihdr> const ihdr = check_png(png, types);
  // Exactly these three chunks in this order, so no ancillary chunk may be present.
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  ASSERT_TRUE(ihdr.has_value());
  EXPECT_EQ(ihdr->width, width);
  EXPECT_EQ(ihdr->height, height);
  EXPECT_EQ(ihdr->bit_depth, 8);
  // Colour type 6 is truecolour with alpha, which with bit depth 8 gives 8-bit RGBA.
  EXPECT_EQ(ihdr->colour_type, 6);
  EXPECT_EQ(ihdr->compression, 0);
  EXPECT_EQ(ihdr->filter, 0);
  EXPECT_EQ(ihdr->interlace, 0);
}

void expect_icon_png(Bytes const& png, std::uint32_t size) { expect_icon_png(png, size, size); }

// Ascending order, shared by the ICO directory and the png/ files.
constexpr std::uint32_t group_sizes[] = {16, 24, 32, 48, 64, 256};

TEST(IconFiles, PngFilesHaveOnlyTheRequiredChunks) {
  struct Row {
    char const* name;
    std::uint32_t size;
  };
  // The @2x packaging file is 256 pixels, twice its 128 name.
  Row const rows[] = {
      {"32x32.png", 32},     {"128x128.png", 128}, {"128x128@2x.png", 256}, {"png/16.png", 16},
      {"png/24.png", 24},    {"png/32.png", 32},   {"png/48.png", 48},      {"png/64.png", 64},
      {"png/256.png", 256},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes const png = read_file(row.name);
    ASSERT_FALSE(png.empty());
    expect_icon_png(png, row.size);
  }
  // The packaging PNGs are the same renderings as the group's images.
  EXPECT_EQ(read_file("32x32.png"), read_file("png/32.png"));
  EXPECT_EQ(read_file("128x128@2x.png"), read_file("png/256.png"));
}

TEST(IconFiles, IcoIndexesSixPngsInAscendingSize) {
  Bytes const ico = read_file("icon.ico");
  // A 6-byte header plus six 16-byte directory entries gives 102 bytes.
  ASSERT_GE(ico.size(), 6u + 6u * 16u);
  EXPECT_EQ(le16(ico, 0), 0u);  // reserved
  EXPECT_EQ(le16(ico, 2), 1u);  // type: icon
  ASSERT_EQ(le16(ico, 4), 6u);  // count

  // The first image must start right after the directory. Each later one must start where the
  // previous one ended, so the images are packed in order with no gaps.
  std::size_t expected_offset = 6 + 6 * 16;
  for (std::size_t i = 0; i < 6; ++i) {
    std::uint32_t const size = group_sizes[i];
    SCOPED_TRACE("entry " + std::to_string(size));
    std::size_t const row = 6 + i * 16;
    // ICO keeps each dimension in one byte, so 256 is written as 0.
    std::uint8_t const dimension = size == 256 ? 0 : static_cast<std::uint8_t>(size);
    EXPECT_EQ(ico[row], dimension);      // width
    EXPECT_EQ(ico[row + 1], dimension);  // height
    EXPECT_EQ(ico[row + 2], 0);          // colour count
    EXPECT_EQ(ico[row + 3], 0);          // reserved
    EXPECT_EQ(le16(ico, row + 4), 1u);   // planes
    EXPECT_EQ(le16(ico, row + 6), 32u);  // bit count
    std::uint32_t const byte_size = le32(ico, row + 8);
    std::uint32_t const offset = le32(ico, row + 12);
    EXPECT_EQ(offset, expected_offset);
    ASSERT_LE(std::size_t{offset} + byte_size, ico.size());
    Bytes const png(ico.begin() + offset, ico.begin() + offset + byte_size);
    // The row's byte size is the whole PNG: its chunks end exactly there.
    expect_icon_png(png, size);
    EXPECT_EQ(png, read_file("png/" + std::to_string(size) + ".png"));
    expected_offset = std::size_t{offset} + byte_size;
  }
  // The last image ends exactly at the end of the file, so there are no trailing bytes.
  EXPECT_EQ(expected_offset, ico.size());
}

TEST(IconFiles, IcnsHoldsPngElements) {
  Bytes const icns = read_file("icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  // The length in the header counts the whole file, including these 8 bytes.
  EXPECT_EQ(be32(icns, 4), icns.size());

  struct Element {
    std::string type;
    std::uint32_t size;
  };
  std::vector<Element> const expected = {{"icp4", 16}, {"icp5", 32}, {"icp6", 64},
                                         {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  std::size_t at = 8;
  for (Element const& element : expected) {
    SCOPED_TRACE(element.type);
    ASSERT_LE(at + 8, icns.size());
    EXPECT_EQ(std::string(icns.begin() + static_cast<long>(at), icns.begin() + static_cast<long>(at) + 4),
              element.type);
    std::uint32_t const length = be32(icns, at + 4);
    // An element's length includes its own 8-byte header, so anything smaller is malformed and
    // would make the data range negative.
    ASSERT_GE(length, 8u);
    ASSERT_LE(at + length, icns.size());
    // The element's data after its 8-byte header must be one complete PNG.
    expect_icon_png(Bytes(icns.begin() + static_cast<long>(at) + 8, icns.begin() + static_cast<long>(at + length)),
                    element.size);
    at += length;
  }
  EXPECT_EQ(at, icns.size());
}

// The encoder's output decodes (by libpng) to exactly the pixels it was given;
// flat, graded, noisy and transparent rows make the row filters differ.
TEST(IconWriter, EncodedPngRoundTripsThroughLibpng) {
  varnel::tools::RgbaImage image;
  image.width = 37;  // odd sizes catch stride mistakes
  image.height = 23;
  // Four bytes per pixel: 37 * 23 * 4 = 3404.
  image.rgba.resize(37 * 23 * 4);
  std::uint32_t seed = 12345;
  for (std::size_t y = 0; y < image.height; ++y) {
    for (std::size_t x = 0; x < image.width; ++x) {
      std::uint8_t* px = &image.rgba[(y * image.width + x) * 4];
      // The generator advances on every pixel, not only on noise rows, so each noise row gets
      // different bytes; memcpy copies the seed's bytes in host order.
      seed = seed * 1103515245u + 12345u;
      switch (y % 4) {
        case 0:  // flat
          px[0] = 10, px[1] = 20, px[2] = 30, px[3] = 255;
          break;
        case 1:  // horizontal gradient
          px[0] = static_cast<std::uint8_t>(x * 7), px[1] = static_cast<std::uint8_t>(x * 3), px[2] = 200,
          px[3] = static_cast<std::uint8_t>(x * 6);
          break;
        case 2:  // noise
          std::memcpy(px, &seed, 4);
          break;
        default:  // transparent
          px[0] = px[1] = px[2] = px[3] = 0;
      }
    }
  }
  Bytes const png = varnel::tools::encode_png(image);
  expect_icon_png(png, image.width, image.height);

  png_image decoded;
  // The simplified libpng API needs a zeroed structure with its version set before it will begin
  // reading.
  std::memset(&decoded, 0, sizeof decoded);
  decoded.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&decoded, png.data(), png.size()), 0) << decoded.message;
  // The format is set after the header is read, so libpng converts to RGBA. A row stride of 0 lets
  // it derive the stride from the width, and the buffer is then compared byte for byte with the
  // input.
  decoded.format = PNG_FORMAT_RGBA;
  Bytes pixels(image.rgba.size());
  ASSERT_NE(png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr), 0) << decoded.message;
  EXPECT_EQ(pixels, image.rgba);
}

}  // namespace
