// render_icons: draws the start page's logo (an SVG with a 64 x 64 canvas) at
// the application icon sizes and writes the icon files that are committed to
// icons/:
//   32x32.png, 128x128.png, 128x128@2x.png   packaging PNGs
//   png/16.png ... png/256.png               the six sizes of the icon group
//   icon.ico                                 the six sizes, ascending
//   icon.icns                                PNG-based elements 16 ... 512
//
// Usage: render_icons <logo.svg> <output folder>
//
// The canvas fills the whole image; edges are anti-aliased and everything
// outside the shapes stays fully transparent. PNGs carry IHDR, one IDAT and
// IEND only, so no colour-space, gamma or text chunk reaches the files.

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/render_icons/icon_writer.h"

namespace {

using varnel::tools::IcnsElement;
using varnel::tools::IconImage;
using varnel::tools::RgbaImage;

// Renders `svg` into a size x size image and converts cairo's premultiplied,
// native-endian ARGB32 into straight RGBA bytes.
bool render(RsvgHandle* svg, std::uint32_t size, RgbaImage& out) {
  int const side = static_cast<int>(size);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  RsvgRectangle const viewport{0.0, 0.0, static_cast<double>(size), static_cast<double>(size)};
  GError* error = nullptr;
  bool const ok = rsvg_handle_render_document(svg, cr, &viewport, &error) != FALSE;
  if (!ok) {
    std::fprintf(stderr, "render_icons: %s\n", error != nullptr ? error->message : "render failed");
    g_clear_error(&error);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  if (ok) {
    out.width = size;
    out.height = size;
    out.rgba.assign(std::size_t{size} * size * 4, 0);
    auto const stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    unsigned char const* data = cairo_image_surface_get_data(surface);
    for (std::size_t y = 0; y < size; ++y) {
      for (std::size_t x = 0; x < size; ++x) {
        std::uint32_t argb = 0;
        std::memcpy(&argb, data + y * stride + x * 4, sizeof argb);
        std::uint32_t const a = argb >> 24;
        std::uint8_t* px = &out.rgba[(y * size + x) * 4];
        if (a == 0) continue;  // fully transparent stays 0,0,0,0
        for (int c = 0; c < 3; ++c) {
          std::uint32_t const premultiplied = (argb >> (16 - 8 * c)) & 0xFFu;
          std::uint32_t const straight = (premultiplied * 255u + a / 2u) / a;
          px[c] = static_cast<std::uint8_t>(straight > 255u ? 255u : straight);
        }
        px[3] = static_cast<std::uint8_t>(a);
      }
    }
  }
  cairo_surface_destroy(surface);
  return ok;
}

bool write_file(std::filesystem::path const& path, std::vector<std::uint8_t> const& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "render_icons: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: render_icons <logo.svg> <output folder>\n");
    return 2;
  }
  std::filesystem::path const out_dir = argv[2];

  GError* error = nullptr;
  RsvgHandle* svg = rsvg_handle_new_from_file(argv[1], &error);
  if (svg == nullptr) {
    std::fprintf(stderr, "render_icons: %s: %s\n", argv[1], error != nullptr ? error->message : "cannot load");
    g_clear_error(&error);
    return 1;
  }

  std::map<std::uint32_t, std::vector<std::uint8_t>> png;
  for (std::uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
    RgbaImage image;
    if (!render(svg, size, image)) {
      g_object_unref(svg);
      return 1;
    }
    png[size] = varnel::tools::encode_png(image);
  }
  g_object_unref(svg);

  std::error_code ec;
  std::filesystem::create_directories(out_dir / "png", ec);
  if (ec) {
    std::fprintf(stderr, "render_icons: cannot create %s: %s\n", (out_dir / "png").c_str(), ec.message().c_str());
    return 1;
  }

  // The icon group: six sizes in ascending order.
  std::vector<IconImage> group;
  bool ok = true;
  for (std::uint32_t size : {16u, 24u, 32u, 48u, 64u, 256u}) {
    group.push_back({size, png[size]});
    ok = write_file(out_dir / "png" / (std::to_string(size) + ".png"), png[size]) && ok;
  }

  std::vector<IcnsElement> const icns = {
      {"icp4", png[16]},  {"icp5", png[32]},  {"icp6", png[64]},
      {"ic07", png[128]}, {"ic08", png[256]}, {"ic09", png[512]},
  };

  ok = write_file(out_dir / "32x32.png", png[32]) && ok;
  ok = write_file(out_dir / "128x128.png", png[128]) && ok;
  ok = write_file(out_dir / "128x128@2x.png", png[256]) && ok;
  ok = write_file(out_dir / "icon.ico", varnel::tools::build_ico(group)) && ok;
  ok = write_file(out_dir / "icon.icns", varnel::tools::build_icns(icns)) && ok;
  return ok ? 0 : 1;
}
