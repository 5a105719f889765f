#pragma once
// The desktop shell: the one interface the program uses for its event loop,
// windows, web views, the local origin, page commands and desktop services.
// No GTK or WebKit type appears here; a back end (shell/gtk for the desktop,
// shell/fake for unit tests) supplies the implementation at link time.
//
// Threads. The thread that builds the application is the main thread; the
// event loop runs on it and every hook and command handler is called there.
// Handles are plain values that any thread may copy and use. A window or
// web-view request made on the main thread runs at once and returns its own
// result; made on any other thread it is posted to the event loop, runs there
// in the order the requests were made, and the call returns without waiting
// (its result then says only whether the request was taken). Queries
// (window_has_focus, webview_url) and create_window made off the main thread
// wait for the event loop's answer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/context.h"
#include "url/url.h"

namespace varnel::shell {

// ---------------------------------------------------------------------------
// Names the shell gives the things it serves. The navigation policy of the
// program tests addresses against them.

// The scheme of the local origin that serves the embedded files.
inline constexpr std::string_view LOCAL_SCHEME = "varnel";
// The host of the local origin: pages are "varnel://app.localhost/<path>".
inline constexpr std::string_view ASSET_HOST = "app.localhost";

// Whether `address` is on the local origin: LOCAL_SCHEME at ASSET_HOST, with
// no port. That origin is all the shell serves; the command bridge needs no
// host of its own. The scheme is not special, so the host is opaque and
// compared as written. The same host under http or https is not local: the
// web engine resolves every *.localhost name to loopback, so such an address
// reaches whatever other program listens there.
[[nodiscard]] inline bool is_local_address(url::Url const& address) {
  return address.scheme() == LOCAL_SCHEME && address.hostname() == ASSET_HOST && !address.port().has_value();
}
// The page-side bridge: window.__varnel.invoke(name, args) returns a promise
// that the command handler's answer resolves or rejects. A page tests for the
// object before it uses it.
inline constexpr std::string_view BRIDGE_OBJECT = "__varnel";
inline constexpr std::string_view BRIDGE_INVOKE = "invoke";

// Whether the web engine composites with the GPU. Under a software GL stack
// (Xvfb, virtual machines) compositing costs start-up time, memory and idle
// CPU; with a real GPU "on demand" may paint faster.
enum class HardwareAcceleration : std::uint8_t { on_demand, always, never };
// The policy the program runs with: the one place to change it.
inline constexpr HardwareAcceleration DEFAULT_HARDWARE_ACCELERATION = HardwareAcceleration::never;

// A size in logical pixels (the display's scale factor is applied by the
// back end).
struct LogicalSize {
  int width = 0;
  int height = 0;
  friend bool operator==(LogicalSize const&, LogicalSize const&) = default;
};

class Backend;  // shell/backend.h: what a back end implements.

// ---------------------------------------------------------------------------
// Handles

// The running application, as a cheap value that any thread may copy.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Backend> backend);
  Backend& backend() const { return *backend_; }
  std::shared_ptr<Backend> const& shared_backend() const { return backend_; }

 private:
  std::shared_ptr<Backend> backend_;
};

class WebView;

// A window, found by its label. The handle does not keep the window alive:
// once the window is closed, requests through it fail.
class Window {
 public:
  Window(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
  AppHandle const& app() const { return app_; }
  std::string const& label() const { return label_; }
  // The window's one web view.
  WebView webview() const;

 private:
  AppHandle app_;
  std::string label_;
};

// The web view of a window; it carries its window's label.
class WebView {
 public:
  WebView(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
  AppHandle const& app() const { return app_; }
  std::string const& label() const { return label_; }
  Window window() const { return Window(app_, label_); }

 private:
  AppHandle app_;
  std::string label_;
};

inline WebView Window::webview() const { return WebView(app_, label_); }

// ---------------------------------------------------------------------------
// Commands from pages

// Answers one command call, once: resolve settles the page's promise with a
// JSON value, reject with an error text. Later answers are ignored; a call
// left unanswered is rejected when its last responder goes away.
class Responder {
 public:
  using Answer = std::variant<nlohmann::json, std::string>;  // value or error
  explicit Responder(std::function<void(Answer)> deliver);
  void resolve(nlohmann::json value) const;
  void reject(std::string error) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One call of a command by a page that passed the access check.
struct Invocation {
  AppHandle app;
  WebView webview;          // the calling web view
  nlohmann::json payload;   // the argument object the page sent
  Responder responder;
};

// The program's command handler: true when it takes the command `name` (and
// answers through the responder), false when it does not know it; the shell
// then rejects the call with command_not_found_error.
using CommandHandler = std::function<bool(std::string_view name, Invocation invocation)>;

// The shell's rejection texts.
std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason);
std::string command_not_found_error(std::string_view command);
// The arguments of a call could not be read as JSON at all.
std::string unreadable_arguments_error(std::string_view command);

// ---------------------------------------------------------------------------
// Web-view hooks

// Asked on the main thread for every top-level navigation of a web view
// (each server-redirect step included, navigations inside frames never) with
// the parsed target; a target that does not parse goes on without it. True
// lets the navigation go on, false cancels it and the view stays on its page,
// showing nothing of the refused address. A back end that must decide before
// the program can run (GTK decides inside the web engine's process) decides
// by the program's top_level_navigation_allowed (shell/navigation_rule.h),
// which answers as the hook does, and asks the hook only about the
// navigations it refused, for the hook's effects.
using NavigationHook = std::function<bool(url::Url const& target)>;

// A download is about to start: the hook may replace `destination`, which the
// engine proposed, with the path to save to. The shell never lets the engine
// write over a file that was there before: unless the hook has created the
// destination itself for this download (exclusively, and says so with
// `destination_reserved`), the shell creates it exclusively and refuses the
// download when something already exists at that path. A relative
// destination is refused. The engine writes elsewhere (a private folder
// beside the destination) and the finished file then replaces the file made
// for it; a download that fails takes that file away again, while it is
// still the file made for it.
struct DownloadRequest {
  url::Url url;
  std::filesystem::path destination;
  bool destination_reserved = false;
};
// A download has ended; `path` is present only when it succeeded.
struct DownloadFinish {
  url::Url url;
  std::optional<std::filesystem::path> path;
  bool success = false;
};
using DownloadEvent = std::variant<DownloadRequest, DownloadFinish>;
// Called on the main thread for each event; false on a request cancels the
// download. Held by a shared pointer because the shell may keep it beyond the
// web view (a download outlives its page).
using DownloadHook = std::function<bool(WebView const& webview, DownloadEvent& event)>;

// ---------------------------------------------------------------------------
// Windows

// A page served from the local origin, by its app-relative path ("index.html").
struct AppPage {
  std::string path;
};
using WindowContent = std::variant<AppPage, url::Url>;

// Whether the shell's own drag-and-drop handling of files is on. Off, drags
// and drops reach the page's HTML drag-and-drop events.
enum class DragDrop : std::uint8_t { native, page_only };

// Everything a window is created with; unset values are the shell's defaults
// (the system places the window; resizable, decorated, shown at once).
struct WindowSettings {
  std::string label;
  WindowContent content;
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  // Run in the main frame only, when each document is created, before the
  // page's own scripts, in this order.
  std::vector<std::string> initialization_scripts;
  DragDrop drag_drop = DragDrop::native;
  NavigationHook navigation_hook;               // none: everything allowed (GTK: the rule still decides)
  std::shared_ptr<DownloadHook> download_hook;  // none: downloads go on as the engine proposes
};

// Collects a window's settings; create_window builds it.
class WindowBuilder {
 public:
  WindowBuilder(std::string label, WindowContent content);
  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(int width, int height);
  WindowBuilder& min_inner_size(int width, int height);
  WindowBuilder& initialization_script(std::string script);
  WindowBuilder& drag_drop(DragDrop mode);
  WindowBuilder& on_navigation(NavigationHook hook);
  WindowBuilder& on_download(std::shared_ptr<DownloadHook> hook);

  WindowSettings const& settings() const { return settings_; }
  WindowSettings take() && { return std::move(settings_); }

 private:
  WindowSettings settings_;
};

struct CreatedWindow {
  Window window;
  WebView webview;
};

// Creates a window and its web view on the main thread. A label in use is an
// error.
[[nodiscard]] Outcome<CreatedWindow> create_window(AppHandle const& app, WindowBuilder builder);

// The window with `label`, or none while no such window exists.
[[nodiscard]] std::optional<Window> window_by_label(AppHandle const& app, std::string_view label);

// Takes the window out of the minimised state (a window that is not minimised
// is left as it is).
Outcome<> restore_window(Window const& window);
// Makes the window visible.
Outcome<> show_window(Window const& window);
// Makes the window the active window with the input focus.
Outcome<> focus_window(Window const& window);
// Whether the window is the active window.
[[nodiscard]] Outcome<bool> window_has_focus(Window const& window);
// Sets the count the desktop may show on the window's launcher entry; none
// clears it.
Outcome<> set_window_badge(Window const& window, std::optional<std::uint32_t> count);

// The address of the web view's current page.
[[nodiscard]] Outcome<url::Url> webview_url(WebView const& webview);
// Sends the web view's top-level frame to `target`.
Outcome<> navigate_webview(WebView const& webview, url::Url const& target);

// ---------------------------------------------------------------------------
// Desktop services (through the opener and notification components)

// Hands an http, https, mailto or tel address to the desktop's default
// handler. Other schemes (file, custom protocol handlers) are refused without
// opening anything, and so is any address when no "opener" component is
// registered.
Outcome<> open_in_browser(AppHandle const& app, std::string_view address);
// Shows the file selected in the file manager. Needs the "opener" component.
Outcome<> reveal_in_file_manager(AppHandle const& app, std::filesystem::path const& path);

// A desktop notification with a title and a body.
class Notification {
 public:
  Notification& title(std::string text) { title_ = std::move(text); return *this; }
  Notification& body(std::string text) { body_ = std::move(text); return *this; }
  std::string const& title() const { return title_; }
  std::string const& body() const { return body_; }

 private:
  std::string title_;
  std::string body_;
};
// Shows a notification. Needs the "notification" component.
Outcome<> show_notification(AppHandle const& app, Notification const& notification);

// ---------------------------------------------------------------------------
// Components and the application

// A part of the application held by name, started in registration order when
// the application is built (before any window exists), and able to add
// scripts to the main frame of every page.
class Component {
 public:
  virtual ~Component() = default;
  virtual std::string_view name() const = 0;
  // Called once, on the main thread, during the build.
  virtual Outcome<> start(AppHandle const& app) = 0;
  // Scripts run at document start in the main frame of every window's pages,
  // before the window's own initialization scripts.
  virtual std::vector<std::string> page_scripts() const { return {}; }
  // The back end calls these on the main thread, in registration order:
  // a window has been made and is not shown yet;
  virtual void window_created(AppHandle const& /*app*/, std::string_view /*label*/) {}
  // a window is about to close (the user asked), or is still open when the
  // event loop ends;
  virtual void window_closing(AppHandle const& /*app*/, std::string_view /*label*/) {}
  // the event loop has ended normally and the process ends next (an abnormal
  // end never gets here).
  virtual void exiting(AppHandle const& /*app*/) {}
};

class App;

// Called once on the main thread when the event loop is ready.
using SetupHook = std::function<Outcome<>(App& app)>;

// The built application: owns what run_app needs.
class App {
 public:
  App(AppHandle handle, SetupHook setup) : handle_(std::move(handle)), setup_(std::move(setup)) {}
  App(App&&) noexcept = default;
  App& operator=(App&&) noexcept = default;
  App(App const&) = delete;
  App& operator=(App const&) = delete;
  // The application's end: the back end lets go of its windows and their
  // hooks (which hold handles to it). Only tests get here; run_app ends the
  // process instead.
  ~App();
  AppHandle handle() const { return handle_; }
  // Runs the setup hook; on an error writes "Failed to setup app: error
  // encountered during setup hook: <error>" to the standard error stream and
  // aborts. Back ends call it once when their loop is ready.
  void run_setup_hook();

 private:
  AppHandle handle_;
  SetupHook setup_;
};

// Assembles the application. The default builder has the shell's defaults:
// no menu, the event loop on the thread that builds.
class AppBuilder {
 public:
  AppBuilder();
  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;
  ~AppBuilder();

  // Holds `component` under its name; started at build in registration order.
  AppBuilder& add_plugin(std::unique_ptr<Component> component);
  AppBuilder& hardware_acceleration(HardwareAcceleration policy);
  // The registered components' names, in registration order.
  std::vector<std::string> plugin_names() const;
  // The component registered under `name`, or null.
  Component const* plugin(std::string_view name) const;

  // Creates the event loop on the calling thread, takes the context, starts
  // the components in order, and returns the application; or the error text
  // when the loop or a component cannot start (a second component with a
  // name already held is an error too).
  [[nodiscard]] Outcome<App> build(AppContext context, CommandHandler commands, SetupHook setup) &&;

 private:
  std::vector<std::unique_ptr<Component>> components_;
  HardwareAcceleration acceleration_ = DEFAULT_HARDWARE_ACCELERATION;
};

// Runs the event loop on the calling thread and ends the process when the
// loop ends (the last window closed).
[[noreturn]] void run_app(App app);

}  // namespace varnel::shell
