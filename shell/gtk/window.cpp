// The GTK back end's windows and web views: creation with the window's
// settings, the window requests, the navigation policy signal, new-window
// requests and the reload keys.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gtk/backend.h"
#include "shell/gtk/web_process.h"
#include "shell/local_origin.h"

namespace varnel::shell::gtk {

namespace {

WebKitHardwareAccelerationPolicy webkit_policy(HardwareAcceleration policy) {
  switch (policy) {
    case HardwareAcceleration::on_demand: return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    case HardwareAcceleration::always: return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    case HardwareAcceleration::never: return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

// https://webkitgtk.org/reference/webkit2gtk/stable/signal.WebView.decide-policy.html
extern "C" gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer /*data*/) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      // NOTE: this signal fires for navigations inside frames as well and
      // says nothing of the frame, so the navigation hook is not asked here:
      // the web-process extension decides top-level navigations by the
      // program's rule and the hook runs for the effects of its refusals
      // (shell/gtk/web_process.cpp).
      return FALSE;  // the engine's own decision: go on
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // A page's request for a new window (window.open, a link's target,
      // Ctrl- or Shift-click) is answered as handled and opens nothing.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
    default:
      return FALSE;  // the engine's own decision
  }
}

// https://webkitgtk.org/reference/webkit2gtk/stable/signal.WebView.create.html
extern "C" GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/, gpointer /*data*/) {
  return nullptr;  // no new window; window.open returns null
}

// --- keys ---------------------------------------------------------------------------

enum class Reload { plain, bypass_cache };

struct ReloadKey {
  guint keyval;  // lower case
  GdkModifierType modifiers;
  Reload reload;
};

// The browser's reload keys. The web view has no keys of its own for reloading
// (nor for zooming, which stays so).
constexpr GdkModifierType CONTROL = GDK_CONTROL_MASK;
constexpr GdkModifierType SHIFT = GDK_SHIFT_MASK;
constexpr GdkModifierType NONE = static_cast<GdkModifierType>(0);
constexpr ReloadKey RELOAD_KEYS[] = {
    {GDK_KEY_F5, NONE, Reload::plain},
    {GDK_KEY_r, CONTROL, Reload::plain},
    {GDK_KEY_F5, SHIFT, Reload::bypass_cache},
    {GDK_KEY_F5, CONTROL, Reload::bypass_cache},
    {GDK_KEY_r, static_cast<GdkModifierType>(CONTROL | SHIFT), Reload::bypass_cache},
};

std::optional<Reload> reload_for(guint keyval, guint modifiers) {
  keyval = gdk_keyval_to_lower(keyval);
  for (auto const& key : RELOAD_KEYS) {
    if (key.keyval == keyval && key.modifiers == modifiers) return key.reload;
  }
  return std::nullopt;
}

std::optional<Reload> reload_for(GdkEventKey const* event) {
  guint const modifiers = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  if (auto reload = reload_for(event->keyval, modifiers)) return reload;
  // The same key in the first layout, so Ctrl+R also works while a layout
  // without Latin letters is active.
  guint first_layout_keyval = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(event->state),
                                          0, &first_layout_keyval, nullptr, nullptr, nullptr) == FALSE) {
    return std::nullopt;
  }
  return reload_for(first_layout_keyval, modifiers);
}

// Runs after the window's own handling: the web view first gives each key to
// the page and hands back the keys the page did not take (a page that
// handles a key itself keeps it, as in a browser). A reload is a navigation
// like any other: it passes the navigation policy.
extern "C" gboolean on_key_press(GtkWidget* /*toplevel*/, GdkEventKey* event, gpointer data) {
  auto const reload = reload_for(event);
  if (!reload) return FALSE;
  auto* window = static_cast<NativeWindow*>(data);
  if (*reload == Reload::bypass_cache) {
    webkit_web_view_reload_bypass_cache(window->web_view);
  } else {
    webkit_web_view_reload(window->web_view);
  }
  return TRUE;
}

extern "C" void on_window_destroy(GtkWidget* /*widget*/, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  window->backend->window_destroyed(window);
}

GObjectPtr<GdkPixbuf> pixbuf_from(Icon const& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * std::size_t{icon.height} * 4U) {
    return {};
  }
  BytesPtr const bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                                static_cast<int>(icon.width),
                                                                static_cast<int>(icon.height),
                                                                static_cast<int>(icon.width * 4U)));
}

using UserScriptPtr = GlibPtr<WebKitUserScript, webkit_user_script_unref>;

std::string content_address(WindowContent const& content) {
  if (auto const* page = std::get_if<AppPage>(&content)) return local_url(page->path);
  return std::get<url::Url>(content).href();
}

}  // namespace

// --- windows ------------------------------------------------------------------------

Outcome<> GtkBackend::create_window(WindowSettings settings) {
  // The web engine starts with the first window.
  if (!web_context_) {
    if (auto ready = prepare_web_context(); !ready) return ready;
  }
  auto native = std::make_unique<NativeWindow>();
  native->backend = this;
  native->label = settings.label;
  native->navigation_hook = std::move(settings.navigation_hook);
  native->download_hook = std::move(settings.download_hook);

  // Scripts for the main frame at document start: the components' first,
  // then the window's own.
  auto content_manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto scripts = component_page_scripts();
  for (auto& s : settings.initialization_scripts) scripts.push_back(std::move(s));
  for (auto const& source : scripts) {
    UserScriptPtr const script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_manager.get(), script.get());
  }

  auto web_settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(web_settings.get(), webkit_policy(options_.hardware_acceleration));

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                            "user-content-manager", content_manager.get(), "settings",
                                            web_settings.get(), nullptr));
  native->web_view = WEBKIT_WEB_VIEW(view);
  // NOTE: the shell has no native drag-and-drop handling of its own in this
  // back end; either DragDrop value leaves drags and drops to the page's HTML
  // drag-and-drop events, which the web view delivers by default.
  (void)settings.drag_drop;

  GtkWidget* toplevel = gtk_application_window_new(application_.get());
  native->window = GTK_WINDOW(toplevel);
  gtk_window_set_title(native->window, settings.title.c_str());
  if (settings.inner_size) {
    gtk_window_set_default_size(native->window, settings.inner_size->width, settings.inner_size->height);
  }
  if (settings.min_inner_size) {
    GdkGeometry geometry{};
    geometry.min_width = settings.min_inner_size->width;
    geometry.min_height = settings.min_inner_size->height;
    gtk_window_set_geometry_hints(native->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (context().default_window_icon) {
    if (auto const icon = pixbuf_from(*context().default_window_icon)) gtk_window_set_icon(native->window, icon.get());
  }
  gtk_container_add(GTK_CONTAINER(toplevel), view);

  NativeWindow* raw = native.get();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
  connect_web_process(raw);
  g_signal_connect_after(toplevel, "key-press-event", G_CALLBACK(on_key_press), raw);
  g_signal_connect(toplevel, "destroy", G_CALLBACK(on_window_destroy), raw);

  std::string const address = content_address(settings.content);
  {
    std::lock_guard lock(labels_mutex_);
    labels_.insert(raw->label);
  }
  windows_.emplace(raw->label, std::move(native));
  // The components see the window before it is shown (the window state puts
  // it where it was).
  components_window_created(raw);
  webkit_web_view_load_uri(raw->web_view, address.c_str());
  if (raw->start_hidden) {
    gtk_widget_show(view);  // ready for show_window
  } else {
    gtk_widget_show_all(toplevel);
  }
  return Ok{};
}

NativeWindow::~NativeWindow() {
  if (web_view != nullptr) g_signal_handlers_disconnect_by_data(web_view, this);
  if (window != nullptr) g_signal_handlers_disconnect_by_data(window, this);
}

void GtkBackend::window_destroyed(NativeWindow* window) {
  {
    std::lock_guard lock(labels_mutex_);
    if (auto it = labels_.find(window->label); it != labels_.end()) labels_.erase(it);
  }
  if (auto it = windows_.find(window->label); it != windows_.end() && it->second.get() == window) {
    windows_.erase(it);
  }
}

Outcome<> GtkBackend::restore_window(std::string_view label) {
  NativeWindow* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  gtk_window_deiconify(w->window);
  return Ok{};
}

Outcome<> GtkBackend::show_window(std::string_view label) {
  NativeWindow* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  gtk_widget_show(GTK_WIDGET(w->window));
  return Ok{};
}

Outcome<> GtkBackend::focus_window(std::string_view label) {
  NativeWindow* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  gtk_window_present(w->window);
  return Ok{};
}

Outcome<bool> GtkBackend::window_has_focus(std::string_view label) {
  NativeWindow* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  return gtk_window_is_active(w->window) != FALSE;
}

Outcome<> GtkBackend::set_window_badge(std::string_view label, std::optional<std::uint32_t> count) {
  NativeWindow* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  // Linux has no general window badge: the count is kept and shows nowhere.
  w->badge = count;
  return Ok{};
}

Outcome<url::Url> GtkBackend::webview_url(std::string_view label) {
  NativeWindow* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  char const* uri = webkit_web_view_get_uri(w->web_view);
  if (uri == nullptr) return Err{std::string("the web view has no address yet")};
  auto parsed = url::parse_url(uri);
  if (!parsed) return Err{std::string("the web view's address does not parse: ") + std::string(url::describe(parsed.error()))};
  return std::move(parsed).value();
}

Outcome<> GtkBackend::navigate_webview(std::string_view label, url::Url const& target) {
  NativeWindow* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  webkit_web_view_load_uri(w->web_view, target.href().c_str());
  return Ok{};
}

}  // namespace varnel::shell::gtk
