// Watches the X screen and reports when given colours first appear inside an
// application window: the start-up benchmark's outside view of "first frame",
// the same for every program measured, whatever engine draws it.
//
//   varnel_paint_watch [--timeout SECONDS] RRGGBB [RRGGBB ...]
//
// It follows the screen through the X Damage extension (a damage object on the root
// window reports drawing into every window below it) and reads back each damaged
// rectangle, but only where it falls inside the client area of a window the window
// manager lists as an application window (_NET_CLIENT_LIST): title bars, frames and
// the desktop are never looked at, so a window icon drawn in the title bar in one of
// the colours does not count as the page. It prints "RRGGBB <CLOCK_MONOTONIC
// seconds>" the first time at least 16 pixels of exactly that colour are inside such
// a window. It prints "ready" once watching has begun, and ends when every colour
// was seen (exit 0) or at the timeout (exit 1).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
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

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

constexpr int kMinPixels = 16;

Rect intersect(Rect const& a, Rect const& b) {
  int const x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  int const right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  return {x, y, right - x, bottom - y};
}

// The smallest rectangle holding both.
Rect bounding(Rect const& a, Rect const& b) {
  int const x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// A client window can go away between listing it and asking about it; the
// question then fails with BadWindow, which must not end the watcher.
int ignore_x_error(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// The client areas (root coordinates) of the mapped application windows the
// window manager lists, without its frames and title bars.
std::vector<Rect> client_areas(Display* display, Window root, Atom client_list) {
  std::vector<Rect> areas;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, root, client_list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return areas;
  }
  std::vector<Window> windows;
  if (type == XA_WINDOW && format == 32) {
    auto const* ids = reinterpret_cast<unsigned long const*>(data);  // format 32 comes as longs
    windows.assign(ids, ids + count);
  }
  XFree(data);
  for (Window const window : windows) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) continue;
    int x = 0, y = 0;
    Window child = None;
    if (XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) == 0) continue;
    areas.push_back({x, y, attributes.width, attributes.height});
  }
  return areas;
}

// Counts the pixels of each wanted colour in one rectangle of the root window and
// reports the colours seen for the first time.
void scan(Display* display, Window root, Rect const& r, std::vector<Wanted>& wanted) {
  if (r.w <= 0 || r.h <= 0) return;
  XImage* image =
      XGetImage(display, root, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
  if (image == nullptr) return;
  double const at = monotonic_now();
  unsigned long const rmask = image->red_mask, gmask = image->green_mask, bmask = image->blue_mask;
  bool const standard = rmask == 0xff0000 && gmask == 0x00ff00 && bmask == 0x0000ff && image->bits_per_pixel == 32;
  std::vector<int> counts(wanted.size(), 0);
  for (int row = 0; row < r.h; ++row) {
    for (int col = 0; col < r.w; ++col) {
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

// Scans the part of `damaged` that lies inside each client area.
void scan_clients(Display* display, Window root, Rect const& damaged, std::vector<Rect> const& areas,
                  std::vector<Wanted>& wanted) {
  for (Rect const& area : areas) scan(display, root, intersect(damaged, area), wanted);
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
  XSetErrorHandler(ignore_x_error);
  Window const root = DefaultRootWindow(display);
  Rect const screen{0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
  Atom const client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  // The window manager announces new and closed application windows on the root.
  XSelectInput(display, root, PropertyChangeMask);
  XDamageCreate(display, root, XDamageReportRawRectangles);
  XSync(display, False);
  // Whatever is in a window already counts too.
  std::vector<Rect> areas = client_areas(display, root, client_list);
  scan_clients(display, root, screen, areas, wanted);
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
    // Everything queued is taken as one batch: the windows' areas are asked for
    // once and the damage is read back as one rectangle per window, so a burst
    // of small drawings does not put the watcher behind the screen.
    bool listed_changed = false;
    bool damaged_any = false;
    Rect damaged{};
    while (XPending(display) != 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify) {
        listed_changed = listed_changed || event.xproperty.atom == client_list;
      } else if (event.type == damage_event + XDamageNotify) {
        auto const* notify = reinterpret_cast<XDamageNotifyEvent const*>(&event);
        Rect const area{notify->area.x, notify->area.y, notify->area.width, notify->area.height};
        damaged = damaged_any ? bounding(damaged, area) : area;
        damaged_any = true;
      }
    }
    if (!listed_changed && !damaged_any) continue;
    // The window manager places and sizes a window after listing it, so the
    // areas are asked for again each time.
    areas = client_areas(display, root, client_list);
    // A window that came may have been drawn before it was listed: then all of
    // every window is looked at once.
    scan_clients(display, root, listed_changed ? screen : intersect(damaged, screen), areas, wanted);
  }
  XCloseDisplay(display);
  return 0;
}
