#pragma once
// The GTK 3 + WebKitGTK 4.1 back end of the shell: a GtkApplication on the
// main thread, one WebKitWebContext with persistent browsing data, the local
// origin as a custom URI scheme, and one GtkWindow + WebKitWebView per
// window. Internal to shell/gtk.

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

// One window and its web view. Lives from create_window until GTK destroys
// the window (the user closed it, or the application ends).
struct NativeWindow {
  GtkBackend* backend = nullptr;
  std::string label;
  GtkWindow* window = nullptr;         // owned by GTK (a toplevel)
  WebKitWebView* web_view = nullptr;   // owned by the window
  NavigationHook navigation_hook;
  std::shared_ptr<DownloadHook> download_hook;
  std::optional<std::uint32_t> badge;  // kept; Linux has no general window badge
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

  // --- for the signal handlers of shell/gtk --------------------------------
  void serve_local_request(WebKitURISchemeRequest* request);
  void window_destroyed(NativeWindow* window);
  void download_started(WebKitDownload* download);
  AppHandle handle();
  void activate();  // the application's "activate" signal
  void drain_posted();

 private:
  NativeWindow* find(std::string_view label);
  Outcome<> prepare_web_context();

  BackendOptions options_;
  std::thread::id main_thread_;
  std::weak_ptr<Backend> self_;  // for handles made inside signal handlers
  App* app_ = nullptr;           // while run() runs
  bool setup_done_ = false;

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
