#pragma once
// The GTK 3 + WebKitGTK 4.1 back end of the shell: a GtkApplication on the
// main thread, one WebKitWebContext with persistent browsing data, the local
// origin as a custom URI scheme, and one GtkWindow + WebKitWebView per
// window. Internal to shell/gtk, one file per job:
//   app.cpp               the application, its event loop and posted work,
//                         the web context and the local origin
//   window.cpp            windows and web views, the window requests
//   downloads.cpp         downloads into a private folder, moved into place
//   single_instance.cpp   one instance per desktop session
//   desktop_services.cpp  opening addresses, showing files, notifications
//   window_state.cpp      window geometry for the window-state component
//   web_process.cpp       the link to the web-process extension
//   compat.h              windowing-system and library-version differences

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "shell/backend.h"
#include "shell/gtk/gobject_ptr.h"

namespace varnel::shell::gtk {

class GtkBackend;

// Drops from `context` the engine switches the back end set in its own
// environment (GtkBackend::init), so a program the shell launches (the
// browser, the file manager) starts with the user's environment.
void keep_engine_switches_to_self(GAppLaunchContext* context);

// What the window-state component needs that GTK does not keep: the
// window's last normal geometry (not maximised, not full-screen), taken once
// the window has settled after each move or resize. Main thread only.
struct NormalGeometry {
  std::optional<LogicalSize> size;
  std::optional<ScreenPoint> position;
  guint settle_source = 0;  // pending timeout that takes the geometry, or 0
  NormalGeometry() = default;
  NormalGeometry(NormalGeometry const&) = delete;
  NormalGeometry& operator=(NormalGeometry const&) = delete;
  ~NormalGeometry();
};

// One window and its web view. Lives from create_window until GTK destroys
// the window (the user closed it, or the application ends). The signal
// handlers of shell/gtk that take it as their data go with it.
struct NativeWindow {
  NativeWindow() = default;
  NativeWindow(NativeWindow const&) = delete;
  NativeWindow& operator=(NativeWindow const&) = delete;
  ~NativeWindow();

  GtkBackend* backend = nullptr;
  std::string label;
  GtkWindow* window = nullptr;         // owned by GTK (a toplevel)
  WebKitWebView* web_view = nullptr;   // owned by the window
  NavigationHook navigation_hook;
  std::shared_ptr<DownloadHook> download_hook;
  std::optional<std::uint32_t> badge;  // kept; Linux has no general window badge
  NormalGeometry normal;               // for the window-state component
  bool start_hidden = false;           // a restored state keeps the window hidden
};

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(BackendOptions options) : options_(options) {}
  ~GtkBackend() override;

  Outcome<> init() override;
  int run(App& app) override;
  bool on_main_thread() const override;
  bool post(std::function<void()> work) override;
  bool has_window(std::string_view label) const override;

  Outcome<> create_window(WindowSettings settings) override;
  Outcome<> restore_window(std::string_view label) override;
  Outcome<> show_window(std::string_view label) override;
  Outcome<> focus_window(std::string_view label) override;
  Outcome<bool> window_has_focus(std::string_view label) override;
  Outcome<> set_window_badge(std::string_view label, std::optional<std::uint32_t> count) override;
  Outcome<url::Url> webview_url(std::string_view label) override;
  Outcome<> navigate_webview(std::string_view label, url::Url const& target) override;
  Outcome<> open_in_browser(std::string const& address) override;
  Outcome<> reveal_in_file_manager(std::filesystem::path const& path) override;
  Outcome<> show_notification(Notification const& notification) override;

  // Components (single_instance.cpp, app.cpp, window_state.cpp).
  Outcome<InstanceRole> claim_instance(SecondInstanceCallback on_second_launch) override;
  std::filesystem::path user_config_folder() const override;
  DisplayLayout display_layout() override;
  Outcome<WindowState> window_state(std::string_view label) override;
  Outcome<> apply_window_state(std::string_view label, RestorePlan const& plan) override;

  // --- for the signal handlers of shell/gtk --------------------------------
  void serve_local_request(WebKitURISchemeRequest* request);
  void window_destroyed(NativeWindow* window);
  void download_started(WebKitDownload* download);
  AppHandle handle();
  void activate();  // the application's "activate" signal
  void drain_posted();
  // A later launch reached this (primary) instance.
  void second_launch(std::vector<std::string> arguments, std::string working_directory);
  // The window-state component's part of a window's life: created (before
  // it is shown; starts tracking its geometry), closing (the user asked),
  // and the end of the loop for the windows still open.
  void components_window_created(NativeWindow* window);
  void components_window_closing(NativeWindow* window);
  void components_exiting();

 private:
  NativeWindow* find(std::string_view label);
  Outcome<> prepare_web_context();

  BackendOptions options_;
  std::thread::id main_thread_;
  std::weak_ptr<Backend> self_;  // for handles made inside signal handlers
  App* app_ = nullptr;           // while run() runs
  bool setup_done_ = false;
  SecondInstanceCallback second_launch_;  // set when this is the primary instance

  GObjectPtr<GtkApplication> application_;
  GObjectPtr<WebKitWebContext> web_context_;

  // Work posted from other threads, run on the main thread in order.
  mutable std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  bool drain_scheduled_ = false;
  bool loop_closed_ = false;

  // Labels of the open windows, readable from any thread.
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;
  // The windows themselves (main thread only).
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;

  friend std::shared_ptr<Backend> varnel::shell::create_backend(BackendOptions const& options);
};

}  // namespace varnel::shell::gtk
