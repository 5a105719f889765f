// Watches the X screen and reports when given colours first appear on it: the
// start-up benchmark's outside view of "first frame", the same for every program
// measured, whatever engine draws it.
//
//   varnel_paint_watch [--timeout SECONDS] RRGGBB [RRGGBB ...]
//
// It follows the screen through the X Damage extension (a damage object on the root
// window reports drawing into every window below it), reads back each damaged
// rectangle, and prints "RRGGBB <CLOCK_MONOTONIC seconds>" the first time at least
// 16 pixels of exactly that colour are on the screen. It prints "ready" once
// watching has begun, and ends when every colour was seen (exit 0) or at the
// timeout (exit 1).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Wanted {
  std::string text;
  std::uint32_t rgb = 0;
  bool seen = false;
};

constexpr int kMinPixels = 16;

// Counts the pixels of each wanted colour in one rectangle of the root window and
// reports the colours seen for the first time.
void scan(Display* display, Window root, int x, int y, int w, int h, std::vector<Wanted>& wanted) {
  if (w <= 0 || h <= 0) return;
  XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return;
  double const at = monotonic_now();
  unsigned long const rmask = image->red_mask, gmask = image->green_mask, bmask = image->blue_mask;
  bool const standard = rmask == 0xff0000 && gmask == 0x00ff00 && bmask == 0x0000ff && image->bits_per_pixel == 32;
  std::vector<int> counts(wanted.size(), 0);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      std::uint32_t pixel = 0;
      if (standard) {
        std::memcpy(&pixel, image->data + row * image->bytes_per_line + col * 4, 4);
        pixel &= 0xffffff;
      } else {
        pixel = static_cast<std::uint32_t>(XGetPixel(image, col, row) & 0xffffff);
      }
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!wanted[i].seen && pixel == wanted[i].rgb) ++counts[i];
      }
    }
  }
  XDestroyImage(image);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (!wanted[i].seen && counts[i] >= kMinPixels) {
      wanted[i].seen = true;
      std::printf("%s %.6f\n", wanted[i].text.c_str(), at);
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = 30.0;
  std::vector<Wanted> wanted;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else {
      char* end = nullptr;
      unsigned long const value = std::strtoul(argv[i], &end, 16);
      if (std::strlen(argv[i]) != 6 || end == nullptr || *end != '\0') {
        std::fprintf(stderr, "not a colour: %s\n", argv[i]);
        return 2;
      }
      wanted.push_back({argv[i], static_cast<std::uint32_t>(value), false});
    }
  }
  if (wanted.empty()) {
    std::fprintf(stderr, "usage: %s [--timeout SECONDS] RRGGBB [RRGGBB ...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "no X Damage extension\n");
    return 2;
  }
  Window const root = DefaultRootWindow(display);
  int const screen_w = DisplayWidth(display, DefaultScreen(display));
  int const screen_h = DisplayHeight(display, DefaultScreen(display));
  XDamageCreate(display, root, XDamageReportRawRectangles);
  XSync(display, False);
  // Whatever is on the screen already counts too.
  scan(display, root, 0, 0, screen_w, screen_h, wanted);
  std::printf("ready\n");
  std::fflush(stdout);

  double const deadline = monotonic_now() + timeout;
  auto all_seen = [&] {
    for (auto const& w : wanted) {
      if (!w.seen) return false;
    }
    return true;
  };
  while (!all_seen()) {
    double const left = deadline - monotonic_now();
    if (left <= 0) return 1;
    if (XPending(display) == 0) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left * 1000) + 1);
      if (XPending(display) == 0) continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != damage_event + XDamageNotify) continue;
    auto const* notify = reinterpret_cast<XDamageNotifyEvent const*>(&event);
    int const x = notify->area.x < 0 ? 0 : notify->area.x;
    int const y = notify->area.y < 0 ? 0 : notify->area.y;
    int const w = (notify->area.x + notify->area.width > screen_w ? screen_w : notify->area.x + notify->area.width) - x;
    int const h = (notify->area.y + notify->area.height > screen_h ? screen_h : notify->area.y + notify->area.height) - y;
    scan(display, root, x, y, w, h, wanted);
  }
  XCloseDisplay(display);
  return 0;
}
