#pragma once
// An in-memory back end of the shell for unit tests: no display, no engine.
// It records every operation it is asked to perform, lets a test set what the
// desktop would report (a window's focus, a web view's address, failures),
// and runs work posted from other threads only when the test says so, in the
// order it was posted. The thread that builds the application is its main
// thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/backend.h"
#include "shell/shell.h"

namespace varnel::shell::fake {

// One operation the back end performed (or refused), in a form tests compare:
// the operation's name, what it was aimed at (a window label, an address, a
// path, a notification title) and a detail (badge count, notification body).
struct Operation {
  std::string name;
  std::string target;
  std::string detail;
  friend bool operator==(Operation const&, Operation const&) = default;
};

struct FakeWindow {
  WindowSettings settings;
  bool focused = false;
  bool visible = true;
  bool minimized = false;
  std::optional<std::uint32_t> badge;
  std::optional<url::Url> url;  // the web view's page; none until a test or a navigation sets it
};

class FakeBackend final : public Backend {
 public:
  FakeBackend() = default;

  // --- what a test controls ------------------------------------------------
  // Makes every later call of `operation` ("focus_window", "window_has_focus",
  // "create_window", ...) fail with `error`; none clears it.
  void set_failure(std::string const& operation, std::optional<std::string> error);
  void set_focus(std::string_view label, bool focused);
  void set_minimized(std::string_view label, bool minimized);
  void set_webview_url(std::string_view label, url::Url url);
  // Closes the window as a user would.
  void close_window(std::string_view label);
  // Ends the event loop: later posts are refused and queued work is dropped.
  void close_loop();
  // Runs posted work in order, including work posted meanwhile, on the
  // calling (main) thread; returns how much ran.
  std::size_t run_posted();
  std::size_t posted_count() const;

  // --- what a test reads ---------------------------------------------------
  std::vector<Operation> operations() const;
  void clear_operations();
  // A copy of the window's state, or none.
  std::optional<FakeWindow> window(std::string_view label) const;

  // --- Backend ---------------------------------------------------------------
  Outcome<> init() override;
  int run(App& app) override;
  void release() override;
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

 private:
  // Records the operation; the configured failure for it, if any.
  std::optional<std::string> record(std::string name, std::string target, std::string detail = {});
  FakeWindow* find(std::string_view label);  // caller holds mutex_

  mutable std::mutex mutex_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  bool loop_closed_ = false;
  std::deque<std::function<void()>> posted_;
  std::map<std::string, FakeWindow, std::less<>> windows_;
  std::map<std::string, std::string, std::less<>> failures_;
  std::vector<Operation> operations_;
};

// Makes the next builds fail in init() with `error` (the event loop cannot be
// created); none lets them succeed again. For tests of start-up failures.
void set_build_failure(std::optional<std::string> error);

// The fake back end behind an application handle.
FakeBackend& backend_of(AppHandle const& app);

// Builds an application on the fake back end from `builder` (by default with
// the opener and notification components, so desktop services work), on the
// calling thread; aborts when the build fails.
App build_app(AppBuilder builder, AppContext context = {}, CommandHandler commands = {}, SetupHook setup = {});
App build_app();

}  // namespace varnel::shell::fake
