// The GTK back end's single instance: the first launch owns the
// application's name on the session bus, and a later launch hands its
// arguments and working directory to it and ends.

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "shell/gtk/backend.h"
#include "shell/gtk/compat.h"

namespace varnel::shell::gtk {

namespace {

// How long a later launch waits for the running instance to take it.
constexpr int HAND_OVER_TIMEOUT_MS = 10'000;

// This process's arguments, program path first, as the kernel keeps them.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string const all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return arguments;
}

// The object path GApplication uses for an application identifier: "/" and
// the identifier with "." turned into "/" and "-" into "_".
std::string application_object_path(std::string_view identifier) {
  std::string path = "/";
  for (char c : identifier) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

// The startup-notification identifier this launch was given (X11), which
// lets the running instance take the foreground on the user's behalf.
std::string startup_notification_id() {
  if (char const* id = display_startup_notification_id(gdk_display_get_default()); id != nullptr) return id;
  char const* id = g_getenv("DESKTOP_STARTUP_ID");
  return id != nullptr ? id : "";
}

// Hands this launch to the primary instance through GApplication's own
// interface (org.gtk.Application.CommandLine: the arguments, the working
// directory and the startup identifier), waiting at most
// HAND_OVER_TIMEOUT_MS for it to be taken. The outcome changes nothing: a
// later launch ends either way.
void hand_over(GApplication* application) {
  ErrorPtr error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return;
  char const* identifier = g_application_get_application_id(application);
  char const* known_path = g_application_get_dbus_object_path(application);
  std::string const object_path = known_path != nullptr ? known_path : application_object_path(identifier);

  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("aay"));
  for (auto const& argument : own_arguments()) {
    g_variant_builder_add_value(&arguments, g_variant_new_bytestring(argument.c_str()));
  }
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
  CharPtr cwd(g_get_current_dir());
  g_variant_builder_add(&platform, "{sv}", "cwd", g_variant_new_bytestring(cwd.get()));
  if (auto const id = startup_notification_id(); !id.empty() && g_utf8_validate(id.c_str(), -1, nullptr) != FALSE) {
    g_variant_builder_add(&platform, "{sv}", "desktop-startup-id", g_variant_new_string(id.c_str()));
  }
  // The first argument names an object of this process for the primary's
  // printing; nothing is printed, so none is exported.
  std::string const print_path = object_path + "/CommandLine/0";
  VariantPtr const reply(g_dbus_connection_call_sync(
      bus.get(), identifier, object_path.c_str(), "org.gtk.Application", "CommandLine",
      g_variant_new("(o@aay@a{sv})", print_path.c_str(), g_variant_builder_end(&arguments),
                    g_variant_builder_end(&platform)),
      G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, HAND_OVER_TIMEOUT_MS, nullptr, nullptr));
}

// Cancels its cancellable when `milliseconds` pass before it is destroyed.
class Deadline {
 public:
  explicit Deadline(int milliseconds)
      : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())),
        watcher_([this, milliseconds] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return finished_; })) {
            g_cancellable_cancel(cancellable_.get());
          }
        }) {}
  Deadline(Deadline const&) = delete;
  Deadline& operator=(Deadline const&) = delete;
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    watcher_.join();
  }
  GCancellable* cancellable() const { return cancellable_.get(); }

 private:
  GObjectPtr<GCancellable> cancellable_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread watcher_;  // last: starts once the rest is ready
};

// Whether another connection owns `name` on the session bus.
bool name_held_by_another(char const* name) {
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus || name == nullptr) return false;
  VariantPtr const reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2'000, nullptr, nullptr));
  if (!reply) return false;  // no owner (or no answer)
  char const* owner = nullptr;
  g_variant_get(reply.get(), "(&s)", &owner);
  char const* self = g_dbus_connection_get_unique_name(bus.get());
  return owner != nullptr && (self == nullptr || std::string_view(owner) != self);
}

extern "C" int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer data) {
  // This process's own launch starts the application as usual.
  if (g_application_command_line_get_is_remote(command_line) == FALSE) {
    g_application_activate(application);
    return 0;
  }
  int count = 0;
  StrvPtr const argv(g_application_command_line_get_arguments(command_line, &count));
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.emplace_back(argv.get()[i]);
  char const* cwd = g_application_command_line_get_cwd(command_line);
  static_cast<GtkBackend*>(data)->second_launch(std::move(arguments), cwd != nullptr ? cwd : "");
  return 0;  // the later launch's exit status
}

}  // namespace

// --- single instance ------------------------------------------------------------

Outcome<InstanceRole> GtkBackend::claim_instance(SecondInstanceCallback on_second_launch) {
  auto* application = G_APPLICATION(application_.get());
  if (g_application_get_application_id(application) == nullptr) {
    return Err{"the application identifier \"" + context().settings.identifier + "\" is not a valid bus name"};
  }
  // Uniqueness is GApplication's: the first process to register owns the
  // identifier's name on the session bus; a later one finds it taken and is
  // "remote".
  g_application_set_flags(application, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), this);
  ErrorPtr error;
  bool registered = false;
  {
    // A later launch asks the running instance for its actions while it
    // registers; an instance that does not answer holds it up no longer than
    // the hand-over may take.
    Deadline deadline(HAND_OVER_TIMEOUT_MS);
    registered = g_application_register(application, deadline.cancellable(), error.out()) != FALSE;
  }
  if (!registered) {
    // Another process holds the name but did not answer: a running instance
    // that cannot be reached. This launch ends as a later one all the same.
    if (name_held_by_another(g_application_get_application_id(application))) return InstanceRole::secondary;
    return Err{std::string("cannot register on the session bus: ") + error.message()};
  }
  if (g_application_get_is_remote(application) != FALSE) {
    hand_over(application);
    return InstanceRole::secondary;
  }
  // NOTE: with no session bus reachable, registration succeeds without a bus
  // connection and every launch runs as its own primary instance: there is
  // nothing to find a running instance by. (With a display and no bus
  // address, GIO starts a bus for the display itself, and uniqueness holds.)
  second_launch_ = std::move(on_second_launch);
  return InstanceRole::primary;
}

void GtkBackend::second_launch(std::vector<std::string> arguments, std::string working_directory) {
  if (second_launch_) second_launch_(handle(), std::move(arguments), std::move(working_directory));
}

}  // namespace varnel::shell::gtk
