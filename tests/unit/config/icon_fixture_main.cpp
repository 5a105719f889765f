// A fixture program for the default window icon on Windows: it links a
// resource script whose icon group 32512 is one of the icons
// make_fixture_icons.py writes, loads the default window icon as the product
// does, and says nothing unless the outcome is not the expected one.
//   VARNEL_EXPECTED_ERROR defined: no icon, and the load fails with that text;
//   otherwise (the icon without alpha): the mask gives the alpha.
// run_silent.cmake runs it and requires exit code 0 and no output at all.

#include <cstdio>
#include <string>

#include "config/default_icon.h"

namespace {

int fail(std::string const& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return 1;
}

}  // namespace

int main() {
  using namespace varnel::config;
  std::optional<varnel::shell::Icon> const icon = load_default_window_icon();
#ifdef VARNEL_EXPECTED_ERROR
  if (icon) return fail("an icon was loaded");
  auto const result = load_icon_from_own_module(32, 32);
  if (result) return fail("load_icon_from_own_module gave an icon");
  if (result.error() != VARNEL_EXPECTED_ERROR) return fail("error \"" + result.error() + "\"");
#else
  if (!icon) return fail("no icon");
  if (icon->width != 32 || icon->height != 32 || icon->rgba.size() != 32u * 32u * 4u) return fail("not 32 by 32");
  // Rows from the top: red counts down from 61 to 30; the top half, where the
  // mask is clear, is opaque, the bottom half transparent.
  for (std::size_t y = 0; y < 32; ++y) {
    for (std::size_t x = 0; x < 32; ++x) {
      std::uint8_t const* p = &icon->rgba[(y * 32 + x) * 4];
      int const red = 30 + 31 - static_cast<int>(y);
      int const alpha = y < 16 ? 255 : 0;
      if (p[0] != red || p[1] != 20 || p[2] != 10 || p[3] != alpha) {
        return fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " is (" + std::to_string(p[0]) + "," +
                    std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]) + ")");
      }
    }
  }
#endif
  return 0;
}
