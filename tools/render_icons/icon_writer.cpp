/*
 * Encodes straight RGBA images as PNG files and packs finished PNG files into ICO and ICNS
 * containers, all returned as byte vectors. encode_png tries every PNG filter on each row and
 * keeps the cheapest by filtered_cost. It deflates all filtered rows in one zlib call and wraps
 * the result in IHDR, IDAT and IEND chunks through put_chunk. build_ico and build_icns only write
 * headers around the PNG bytes they are given, little-endian for ICO and big-endian for ICNS. Bad
 * sizes or lengths end the process through die instead of returning an error.
 */
#include "tools/render_icons/icon_writer.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace varnel::tools {
namespace {

[[noreturn]] void die(char const* what) {
  std::fprintf(stderr, "icon_writer: %s\n", what);
  std::abort();
}

// Only the low 16 bits of v are written, which put_u32le relies on when it passes v >> 16 for the
// high half.
void put_u16le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFFu));
}

void put_u32le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16le(out, v & 0xFFFFu);
  put_u16le(out, v >> 16);
}

void put_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFFu));
  }
}

// Every length or offset stored in a 32-bit header field passes through here, so an oversized
// value aborts instead of being truncated.
std::uint32_t checked_u32(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) die("length exceeds 32 bits");
  return static_cast<std::uint32_t>(n);
}

// https://www.w3.org/TR/png/#5Chunk-layout: length, type, data, CRC-32 of type and data.
void put_chunk(std::vector<std::uint8_t>& out, char const (&type)[5], std::span<std::uint8_t const> data) {
  // The length field counts only the data, not the type or the CRC.
  put_u32be(out, checked_u32(data.size()));
  // An offset is kept rather than a pointer because the inserts below may reallocate; type and
  // data end up contiguous, so one crc32 call covers both.
  std::size_t const type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + type_at, static_cast<uInt>(4 + data.size()));
  put_u32be(out, static_cast<std::uint32_t>(crc));
}

// https://www.w3.org/TR/png/#9Filter-type-4-Paeth
std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  // Ties go to a, then b, then c. For example, a=10, b=20 and c=15 give p=15, pa=5, pb=5 and pc=0,
  // so c is returned.
  int const p = int{a} + int{b} - int{c};
  int const pa = std::abs(p - int{a});
  int const pb = std::abs(p - int{b});
  int const pc = std::abs(p - int{c});
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Filters one scanline with filter type `type` (0 None, 1 Sub, 2 Up, 3 Average,
// 4 Paeth) into `out`, which starts with the filter-type byte.
void filter_row(int type, std::span<std::uint8_t const> row, std::span<std::uint8_t const> prior,
                std::vector<std::uint8_t>& out) {
  // With 8-bit RGBA, the left neighbour of a byte is the same channel of the previous pixel, four
  // bytes back.
  constexpr std::size_t bpp = 4;
  out.clear();
  out.push_back(static_cast<std::uint8_t>(type));
  for (std::size_t i = 0; i < row.size(); ++i) {
    std::uint8_t const a = i >= bpp ? row[i - bpp] : 0;
    // On the first row, prior is empty and read as zeros, so Up gives the same bytes as None and
    // Paeth the same as Sub.
    std::uint8_t const b = prior.empty() ? 0 : prior[i];
    std::uint8_t const c = (i >= bpp && !prior.empty()) ? prior[i - bpp] : 0;
    std::uint8_t predictor = 0;
    switch (type) {
      case 1: predictor = a; break;
      case 2: predictor = b; break;
      // Summing in int avoids 8-bit overflow: a=200 and b=100 give 150.
      case 3: predictor = static_cast<std::uint8_t>((int{a} + int{b}) / 2); break;
      case 4: predictor = paeth(a, b, c); break;
      default: break;
    }
    // The difference wraps modulo 256, as PNG filtering expects.
    out.push_back(static_cast<std::uint8_t>(row[i] - predictor));
  }
}

// The usual heuristic: the filter whose output has the least sum of absolute
// values, bytes taken as signed.
std::uint64_t filtered_cost(std::vector<std::uint8_t> const& filtered) {
  std::uint64_t sum = 0;
  // Index 0 is the filter-type byte and is not counted.
  for (std::size_t i = 1; i < filtered.size(); ++i) {
    int const v = filtered[i];
    // As a signed byte, 0xFF counts 1 (as -1), and 0x80 counts 128.
    sum += static_cast<std::uint64_t>(v < 128 ? v : 256 - v);
  }
  return sum;
}

std::vector<std::uint8_t> deflate_all(std::vector<std::uint8_t> const& raw) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    die("deflateInit2 failed");
  }
  // deflateBound sizes the buffer so that the single Z_FINISH call can finish; anything else
  // aborts.
  std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(raw.size())));
  // zlib's interface is not const-correct; deflate only reads next_in.
  zs.next_in = const_cast<Bytef*>(raw.data());
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) die("deflate failed");
  // total_out is the compressed length, so the unused tail is dropped.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

std::vector<std::uint8_t> encode_png(RgbaImage const& image) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    die("image size does not match its pixels");
  }
  std::size_t const stride = std::size_t{image.width} * 4;

  // https://www.w3.org/TR/png/#7Filtering: each scanline is preceded by its filter type.
  std::vector<std::uint8_t> raw;
  raw.reserve((stride + 1) * image.height);
  std::vector<std::uint8_t> candidate;
  std::vector<std::uint8_t> best;
  for (std::size_t y = 0; y < image.height; ++y) {
    std::span<std::uint8_t const> const row(image.rgba.data() + y * stride, stride);
    std::span<std::uint8_t const> const prior =
        y == 0 ? std::span<std::uint8_t const>{} : std::span<std::uint8_t const>(row.data() - stride, stride);
    std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
    for (int type = 0; type <= 4; ++type) {
      filter_row(type, row, prior, candidate);
      std::uint64_t const cost = filtered_cost(candidate);
      // A strict < keeps the lowest filter type on ties. After a swap, candidate holds the old
      // best buffer, which filter_row clears before reuse.
      if (cost < best_cost) {
        best_cost = cost;
        best.swap(candidate);
      }
    }
    raw.insert(raw.end(), best.begin(), best.end());
  }

  // The fixed eight-byte PNG signature.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // https://www.w3.org/TR/png/#11IHDR
  std::vector<std::uint8_t> ihdr;
  put_u32be(ihdr, image.width);
  put_u32be(ihdr, image.height);
  ihdr.push_back(8);  // bit depth
  ihdr.push_back(6);  // colour type: truecolour with alpha
  ihdr.push_back(0);  // compression method: deflate
  ihdr.push_back(0);  // filter method: adaptive
  ihdr.push_back(0);  // interlace method: none
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", deflate_all(raw));
  put_chunk(png, "IEND", {});
  return png;
}

std::vector<std::uint8_t> build_ico(std::span<IconImage const> images) {
  constexpr std::size_t header_size = 6;
  constexpr std::size_t entry_size = 16;
  std::vector<std::uint8_t> out;
  put_u16le(out, 0);  // reserved
  put_u16le(out, 1);  // type: icon
  put_u16le(out, checked_u32(images.size()));
  // Image data starts after the header and every entry; with three images, the first offset is 6 +
  // 48 = 54.
  std::size_t offset = header_size + entry_size * images.size();
  for (IconImage const& image : images) {
    if (image.size == 0 || image.size > 256) die("ICO images are 1 to 256 pixels");
    // A 256-pixel side is stored as 0 because the field is one byte.
    auto const dimension = static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size);
    out.push_back(dimension);  // width
    out.push_back(dimension);  // height
    out.push_back(0);          // colour count: not a palette image
    out.push_back(0);          // reserved
    put_u16le(out, 1);         // planes
    put_u16le(out, 32);        // bits per pixel
    put_u32le(out, checked_u32(image.png.size()));
    put_u32le(out, checked_u32(offset));
    offset += image.png.size();
  }
  // The data is appended in entry order, so the offsets computed above match.
  for (IconImage const& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

std::vector<std::uint8_t> build_icns(std::span<IcnsElement const> elements) {
  std::vector<std::uint8_t> body;
  for (IcnsElement const& element : elements) {
    if (element.type.size() != 4) die("ICNS types are four characters");
    body.insert(body.end(), element.type.begin(), element.type.end());
    // The element length includes its own 8-byte type and length header.
    put_u32be(body, checked_u32(element.png.size() + 8));
    body.insert(body.end(), element.png.begin(), element.png.end());
  }
  std::vector<std::uint8_t> out = {'i', 'c', 'n', 's'};
  // The file length includes the 8-byte magic and length header.
  put_u32be(out, checked_u32(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace varnel::tools
