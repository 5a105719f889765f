// The GTK back end's desktop services for the opener and notification
// components: addresses and folders open with the desktop's default
// handler, files are shown in the file manager, and notifications go to the
// desktop's notification service.

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "shell/gtk/backend.h"

namespace varnel::shell::gtk {

namespace {

// The launch context of the default display, so the program that opens an
// address gets a startup-notification identifier and may take the focus.
GObjectPtr<GAppLaunchContext> launch_context() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(display);
  gdk_app_launch_context_set_timestamp(context, gtk_get_current_event_time());
  keep_engine_switches_to_self(G_APP_LAUNCH_CONTEXT(context));
  return GObjectPtr<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(context));
}

Outcome<> launch_default_for(std::string const& uri) {
  auto context = launch_context();
  ErrorPtr error;
  if (g_app_info_launch_default_for_uri(uri.c_str(), context.get(), error.out()) == FALSE) {
    return Err{std::string(error.message())};
  }
  return Ok{};
}

// The file manager's answer to ShowItems: when none answered (no file
// manager on the bus, or it failed), the folder opens with the default
// handler instead. `data` is the folder's URI, handed over with the call:
// GLib calls this exactly once, so it is freed here.
extern "C" void on_show_items_done(GObject* source, GAsyncResult* result, gpointer data) {
  CharPtr const folder_uri(static_cast<char*>(data));
  VariantPtr const reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  if (reply) return;
  (void)launch_default_for(folder_uri.get());  // nothing left to try
}

}  // namespace

Outcome<> GtkBackend::open_in_browser(std::string const& address) {
  if (auto opened = launch_default_for(address); !opened) {
    return Err{"cannot open " + address + ": " + opened.error()};
  }
  return Ok{};
}

// https://www.freedesktop.org/wiki/Specifications/file-manager-interface/
Outcome<> GtkBackend::reveal_in_file_manager(std::filesystem::path const& path) {
  auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.parent_path().c_str()));
  CharPtr file_uri(g_file_get_uri(file.get()));
  CharPtr folder_uri(g_file_get_uri(folder.get()));
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get()));
  if (bus == nullptr) {
    // No session bus, so no file manager to ask: the folder alone.
    if (auto opened = launch_default_for(folder_uri.get()); !opened) {
      return Err{"cannot show " + path.string() + ": " + opened.error()};
    }
    return Ok{};
  }
  char const* uris[] = {file_uri.get(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_show_items_done, folder_uri.release());
  return Ok{};
}

Outcome<> GtkBackend::show_notification(Notification const& notification) {
  auto* application = G_APPLICATION(application_.get());
  if (g_application_get_is_registered(application) == FALSE) {
    return Err{std::string("the application is not running")};
  }
  // GIO's notification back ends all speak over the session bus; without one
  // the notification is dropped here rather than warned about by GIO.
  if (g_application_get_dbus_connection(application) == nullptr) {
    return Err{std::string("no session bus for notifications")};
  }
  auto note = GObjectPtr<GNotification>::adopt(g_notification_new(notification.title().c_str()));
  g_notification_set_body(note.get(), notification.body().c_str());
  // Sent without waiting: the desktop's notification service answers later,
  // and a notification it cannot show is lost.
  g_application_send_notification(application, nullptr, note.get());
  return Ok{};
}

}  // namespace varnel::shell::gtk
