/*
 * Stands in for a desktop back end in unit tests by keeping windows, posted work, configured
 * failures and an operation log in memory behind one mutex. Each Backend operation first goes
 * through record, which logs it and returns any failure a test set for its name, and only then
 * looks up or changes the window map; the test controls change that map directly and log nothing.
 * Posted work waits in a queue until run_posted or run drains it on the calling thread. A failure
 * set by set_build_failure sits in a process-wide slot, apart from any back end, and is consulted
 * by init.
 */
#include "shell/fake/fake.h"


#include "base/abort.h"
#include "shell/components.h"

namespace varnel::shell {

// The options are ignored: each call gets a fresh FakeBackend.
std::shared_ptr<Backend> create_backend(BackendOptions const& /*options*/) {
  return std::make_shared<fake::FakeBackend>();
}

}  // namespace varnel::shell

namespace varnel::shell::fake {

namespace {
// Guards build_failure, which lives outside any back end and is shared by every build in the
// process.
std::mutex build_failure_mutex;
std::optional<std::string> build_failure;

std::string no_window(std::string_view label) { return "no window labelled \"" + std::string(label) + "\""; }
}  // namespace

void set_build_failure(std::optional<std::string> error) {
  std::lock_guard lock(build_failure_mutex);
  build_failure = std::move(error);
}

FakeBackend& backend_of(AppHandle const& app) { return static_cast<FakeBackend&>(app.backend()); }

App build_app(AppBuilder builder, AppContext context, CommandHandler commands, SetupHook setup) {
  auto built = std::move(builder).build(std::move(context), std::move(commands), std::move(setup));
  if (!built) {
    // A failed build is handed to abort_with with the build's error instead of being returned.
    abort_with("fake::build_app", built.error());
  }
  return std::move(built).value();
}

App build_app() {
  AppBuilder builder;
  // The notification and opener components are registered because show_notification,
  // open_in_browser and reveal_in_file_manager need them.
  builder.add_plugin(notification_component()).add_plugin(opener_component());
  return build_app(std::move(builder));
}

// --- controls ------------------------------------------------------------------

void FakeBackend::set_failure(std::string const& operation, std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  if (error) {
    failures_[operation] = std::move(*error);
  } else {
    failures_.erase(operation);
  }
}

void FakeBackend::set_focus(std::string_view label, bool focused) {
  std::lock_guard lock(mutex_);
  if (auto* w = find(label)) w->focused = focused;
}

void FakeBackend::set_minimized(std::string_view label, bool minimized) {
  std::lock_guard lock(mutex_);
  if (auto* w = find(label)) w->minimized = minimized;
}

void FakeBackend::set_webview_url(std::string_view label, url::Url url) {
  std::lock_guard lock(mutex_);
  if (auto* w = find(label)) w->url = std::move(url);
}

void FakeBackend::close_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  // Closing removes the window without logging an operation; later operations on its label fail
  // with the no_window error.
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

void FakeBackend::close_loop() {
  // Declared before the lock, so it is destroyed after the lock is released: dropped work's
  // destructors run without mutex_ held and may call back into this back end.
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  loop_closed_ = true;
  dropped.swap(posted_);
}

std::size_t FakeBackend::run_posted() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return ran;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
    ++ran;
  }
}

std::size_t FakeBackend::posted_count() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

std::vector<Operation> FakeBackend::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

void FakeBackend::clear_operations() {
  std::lock_guard lock(mutex_);
  operations_.clear();
}

std::optional<FakeWindow> FakeBackend::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

// --- Backend ---------------------------------------------------------------------

Outcome<> FakeBackend::init() {
  {
    std::lock_guard lock(build_failure_mutex);
    // A build failure wins over set_failure("init"): init is then not even logged.
    if (build_failure) return Err{*build_failure};
  }
  if (auto failed = record("init", "")) return Err{*failed};
  std::lock_guard lock(mutex_);
  // The thread that runs init becomes the main thread, replacing the constructing thread stored by
  // main_thread_'s initialiser.
  main_thread_ = std::this_thread::get_id();
  return Ok{};
}

int FakeBackend::run(App& app) {
  // No event loop runs here: after the setup hook, work posted so far, and work that work posts,
  // runs once, and the exit code is 0.
  app.run_setup_hook();
  run_posted();
  return 0;
}

void FakeBackend::release() {
  // As in close_loop, windows and queued work are destroyed after the lock is released.
  std::map<std::string, FakeWindow, std::less<>> windows;
  std::deque<std::function<void()>> posted;
  {
    std::lock_guard lock(mutex_);
    windows.swap(windows_);
    posted.swap(posted_);
  }
}

bool FakeBackend::on_main_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

bool FakeBackend::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (loop_closed_) return false;
  posted_.push_back(std::move(work));
  return true;
}

bool FakeBackend::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

std::optional<std::string> FakeBackend::record(std::string name, std::string target, std::string detail) {
  std::lock_guard lock(mutex_);
  auto failure = failures_.find(name);
  // A refused operation is still logged, so a test sees the attempt; e.g. after
  // set_failure("show_window", "x"), show_window("main") logs {"show_window", "main", ""} and
  // returns "x".
  operations_.push_back(Operation{std::move(name), std::move(target), std::move(detail)});
  if (failure == failures_.end()) return std::nullopt;
  return failure->second;
}

FakeWindow* FakeBackend::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

Outcome<> FakeBackend::create_window(WindowSettings settings) {
  // record takes mutex_ itself, so it runs before this function locks; the log entry and the state
  // change are two separate locked steps.
  if (auto failed = record("create_window", settings.label)) return Err{*failed};
  std::lock_guard lock(mutex_);
  // The label is copied before settings is moved into the window, since the move leaves
  // settings.label in an unspecified state.
  std::string label = settings.label;
  FakeWindow window;
  window.settings = std::move(settings);
  // emplace leaves an existing window with the same label as it was, and the call still succeeds.
  windows_.emplace(std::move(label), std::move(window));
  return Ok{};
}

Outcome<> FakeBackend::restore_window(std::string_view label) {
  if (auto failed = record("restore_window", std::string(label))) return Err{*failed};
  std::lock_guard lock(mutex_);
  auto* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  w->minimized = false;
  return Ok{};
}

Outcome<> FakeBackend::show_window(std::string_view label) {
  if (auto failed = record("show_window", std::string(label))) return Err{*failed};
  std::lock_guard lock(mutex_);
  auto* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  w->visible = true;
  return Ok{};
}

Outcome<> FakeBackend::focus_window(std::string_view label) {
  if (auto failed = record("focus_window", std::string(label))) return Err{*failed};
  std::lock_guard lock(mutex_);
  auto* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  // A minimised or hidden window does not take the focus.
  if (w->visible && !w->minimized) w->focused = true;
  return Ok{};
}

Outcome<bool> FakeBackend::window_has_focus(std::string_view label) {
  if (auto failed = record("window_has_focus", std::string(label))) return Err{*failed};
  std::lock_guard lock(mutex_);
  auto* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  return w->focused;
}

Outcome<> FakeBackend::set_window_badge(std::string_view label, std::optional<std::uint32_t> count) {
  // The count is logged as its decimal text, e.g. 3 as "3", and a cleared badge as "none".
  std::string const detail = count ? std::to_string(*count) : "none";
  if (auto failed = record("set_window_badge", std::string(label), detail)) return Err{*failed};
  std::lock_guard lock(mutex_);
  auto* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  w->badge = count;
  return Ok{};
}

Outcome<url::Url> FakeBackend::webview_url(std::string_view label) {
  if (auto failed = record("webview_url", std::string(label))) return Err{*failed};
  std::lock_guard lock(mutex_);
  auto* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  // A web view whose address no test or navigation has set has none to report, so this is an
  // error, not an empty address.
  if (!w->url) return Err{std::string("the web view has no address yet")};
  return *w->url;
}

Outcome<> FakeBackend::navigate_webview(std::string_view label, url::Url const& target) {
  // The log keeps the target's href as the detail, so tests can compare navigations as text.
  if (auto failed = record("navigate_webview", std::string(label), target.href())) return Err{*failed};
  std::lock_guard lock(mutex_);
  auto* w = find(label);
  if (w == nullptr) return Err{no_window(label)};
  w->url = target;
  return Ok{};
}

Outcome<> FakeBackend::open_in_browser(std::string const& address) {
  // Opening and revealing only log; no window state changes, so a failure set with set_failure is
  // the only way these calls fail.
  if (auto failed = record("open_in_browser", address)) return Err{*failed};
  return Ok{};
}

Outcome<> FakeBackend::reveal_in_file_manager(std::filesystem::path const& path) {
  if (auto failed = record("reveal_in_file_manager", path.string())) return Err{*failed};
  return Ok{};
}

Outcome<> FakeBackend::show_notification(Notification const& notification) {
  // The title is logged as the target and the body as the detail.
  if (auto failed = record("show_notification", notification.title(), notification.body())) return Err{*failed};
  return Ok{};
}

}  // namespace varnel::shell::fake
