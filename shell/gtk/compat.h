#pragma once
// What differs between the windowing systems GTK runs on (X11, Wayland) and
// between library versions, kept here so the rest of shell/gtk tests no
// macros itself. Internal to shell/gtk.

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace varnel::shell::gtk {

// Whether a program may choose where its windows go on `display`: only an
// X11 display lets it; Wayland leaves placement to the desktop.
inline bool positions_allowed(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
  (void)display;
  return false;
#endif
}

// The startup-notification identifier `display` was given for this launch,
// or null: only an X11 display keeps one.
inline char const* display_startup_notification_id(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) return gdk_x11_display_get_startup_notification_id(display);
#else
  (void)display;
#endif
  return nullptr;
}

}  // namespace varnel::shell::gtk
