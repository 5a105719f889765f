// The GTK back end's part of the window state: the components' hooks on a
// window's life, following each window's normal geometry, measuring a
// window's state and restoring one before it is shown.

#include <gdk/gdk.h>

#include <vector>

#include "shell/gtk/backend.h"
#include "shell/gtk/compat.h"

namespace varnel::shell::gtk {

namespace {

// How long a window must keep still after a move, resize or state change
// before its geometry counts as settled. When a window is un-maximised the
// new state comes first and a configure event with the maximised size may
// follow it before the normal size does, so geometry taken at once could be
// the maximised one.
constexpr guint SETTLE_MS = 200;

constexpr auto NOT_NORMAL = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED |
    GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_RIGHT_TILED | GDK_WINDOW_STATE_BOTTOM_TILED |
    GDK_WINDOW_STATE_LEFT_TILED);

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native != nullptr ? gdk_window_get_state(native) : static_cast<GdkWindowState>(0);
}

// Takes the window's geometry as its normal one, if it is in its normal state
// (shown, not minimised, maximised, full-screen or tiled).
void take_normal_geometry(NativeWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window->window);
  if (gtk_widget_get_mapped(widget) == FALSE || (state_of(window->window) & NOT_NORMAL) != 0) return;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window->window, &width, &height);
  if (width > 0 && height > 0) window->normal.size = LogicalSize{width, height};
  if (positions_allowed(gtk_widget_get_display(widget))) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window->window, &x, &y);
    window->normal.position = ScreenPoint{x, y};
  }
}

extern "C" gboolean on_settled(gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  window->normal.settle_source = 0;
  take_normal_geometry(window);
  return G_SOURCE_REMOVE;
}

void settle_later(NativeWindow* window) {
  if (window->normal.settle_source != 0) g_source_remove(window->normal.settle_source);
  window->normal.settle_source = g_timeout_add(SETTLE_MS, on_settled, window);
}

extern "C" gboolean on_configure(GtkWidget* /*widget*/, GdkEventConfigure* /*event*/, gpointer data) {
  settle_later(static_cast<NativeWindow*>(data));
  return GDK_EVENT_PROPAGATE;
}

extern "C" gboolean on_window_state(GtkWidget* /*widget*/, GdkEventWindowState* /*event*/, gpointer data) {
  settle_later(static_cast<NativeWindow*>(data));
  return GDK_EVENT_PROPAGATE;
}

// The user asked to close the window: its state is taken while it is still
// shown; the window then closes as usual.
extern "C" gboolean on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  window->backend->components_window_closing(window);
  return GDK_EVENT_PROPAGATE;
}

}  // namespace

NormalGeometry::~NormalGeometry() {
  if (settle_source != 0) g_source_remove(settle_source);
}

// --- the components' hooks --------------------------------------------------------

void GtkBackend::components_window_created(NativeWindow* window) {
  // What the window was made with is its normal size until it settles.
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window->window, &width, &height);
  if (width > 0 && height > 0) window->normal.size = LogicalSize{width, height};
  g_signal_connect(window->window, "configure-event", G_CALLBACK(on_configure), window);
  g_signal_connect(window->window, "window-state-event", G_CALLBACK(on_window_state), window);
  g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete), window);
  AppHandle const app = handle();
  for (auto const& component : components()) component->window_created(app, window->label);
}

void GtkBackend::components_window_closing(NativeWindow* window) {
  AppHandle const app = handle();
  for (auto const& component : components()) component->window_closing(app, window->label);
}

void GtkBackend::components_exiting() {
  // The windows still open close with the process: their state is taken now.
  std::vector<NativeWindow*> open;
  for (auto const& [label, window] : windows_) open.push_back(window.get());
  for (NativeWindow* window : open) components_window_closing(window);
  AppHandle const app = handle();
  for (auto const& component : components()) component->exiting(app);
}

// --- window state -------------------------------------------------------------------

DisplayLayout GtkBackend::display_layout() {
  DisplayLayout layout;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return layout;
  layout.positions_allowed = positions_allowed(display);
  int const monitors = gdk_display_get_n_monitors(display);
  for (int i = 0; i < monitors; ++i) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    layout.workareas.push_back(ScreenRect{area.x, area.y, area.width, area.height});
  }
  return layout;
}

Outcome<WindowState> GtkBackend::window_state(std::string_view label) {
  NativeWindow* window = find(label);
  if (window == nullptr) return Err{no_window(label)};
  // A window in its normal state is measured now rather than at its last
  // settling.
  if (window->normal.settle_source != 0) {
    g_source_remove(window->normal.settle_source);
    window->normal.settle_source = 0;
  }
  take_normal_geometry(window);
  GdkWindowState const state = state_of(window->window);
  WindowState saved;
  if (window->normal.size) {
    saved.size = *window->normal.size;
  } else {
    gtk_window_get_size(window->window, &saved.size.width, &saved.size.height);
  }
  saved.position = window->normal.position;
  saved.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  saved.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  saved.visible = gtk_widget_get_visible(GTK_WIDGET(window->window)) != FALSE;
  saved.decorated = gtk_window_get_decorated(window->window) != FALSE;
  return saved;
}

Outcome<> GtkBackend::apply_window_state(std::string_view label, RestorePlan const& plan) {
  NativeWindow* window = find(label);
  if (window == nullptr) return Err{no_window(label)};
  GtkWindow* native = window->window;
  if (plan.size) {
    gtk_window_set_default_size(native, plan.size->width, plan.size->height);
    window->normal.size = plan.size;
  }
  if (plan.position && positions_allowed(gtk_widget_get_display(GTK_WIDGET(native)))) {
    gtk_window_move(native, plan.position->x, plan.position->y);
    window->normal.position = plan.position;
  }
  if (plan.decorated) gtk_window_set_decorated(native, *plan.decorated ? TRUE : FALSE);
  if (plan.maximized) gtk_window_maximize(native);
  if (plan.fullscreen) gtk_window_fullscreen(native);
  window->start_hidden = !plan.visible;
  return Ok{};
}

}  // namespace varnel::shell::gtk
