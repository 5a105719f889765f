// The parts of the shell every back end shares: routing requests to the main
// thread, the checks made before a back end is asked, and the build order.

#include "shell/shell.h"

#include <future>
#include <mutex>
#include <set>

#include "base/abort.h"
#include "shell/backend.h"
#include "shell/components.h"

namespace varnel::shell {

namespace {

// Returned when the loop refuses a post, and when a queued query is dropped before it runs.
constexpr std::string_view LOOP_CLOSED = "the event loop no longer takes requests";

// A window or web-view request: at once on the main thread, posted from any
// other thread (the caller does not wait for it).
template <typename F>
Outcome<> request(AppHandle const& app, F op) {
  Backend& backend = app.backend();
  // On the main thread the operation runs at once and its own result is returned.
  if (backend.on_main_thread()) return op(backend);
  // The closure holds a shared owner of the back end, so the back end stays alive until the queued
  // work runs even if every handle is gone. Ok then means only that the request was queued.
  bool const taken = backend.post([owner = app.shared_backend(), op = std::move(op)]() mutable {
    (void)op(*owner);  // the caller has gone on; a failure has nobody to tell
  });
  if (!taken) return Err{std::string(LOOP_CLOSED)};
  return Ok{};
}

// A request whose answer the caller needs: at once on the main thread, and
// from any other thread posted with the caller waiting for the answer.
template <typename T, typename F>
Outcome<T> query(AppHandle const& app, F op) {
  Backend& backend = app.backend();
  if (backend.on_main_thread()) return op(backend);
  // Shared by the posted closure, which sets the value on the main thread, and this thread, which
  // waits on the future.
  auto answer = std::make_shared<std::promise<Outcome<T>>>();
  auto future = answer->get_future();
  bool const taken = backend.post([owner = app.shared_backend(), answer, op = std::move(op)]() mutable {
    answer->set_value(op(*owner));
  });
  if (!taken) return Err{std::string(LOOP_CLOSED)};
  try {
    // Blocks the calling thread until the main thread has run op.
    return future.get();
  } catch (std::future_error const&) {
    // The loop ended with the request still queued.
    return Err{std::string(LOOP_CLOSED)};
  }
}

bool is_outside_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace

AppHandle::AppHandle(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {
  // Rejected here so that backend() never dereferences a null pointer.
  if (!backend_) {
    abort_with("AppHandle without a back end");
  }
}

// --- Responder --------------------------------------------------------------

struct Responder::State {
  // Guards only the swap of deliver, which Responder copies on any thread may reach at once.
  std::mutex mutex;
  std::function<void(Answer)> deliver;  // emptied once used

  // Only the first caller finds deliver set and empties it under the lock; later answers find it
  // empty and do nothing. The callback runs with the mutex released.
  void answer(Answer value) {
    std::function<void(Answer)> once;
    {
      std::lock_guard lock(mutex);
      once.swap(deliver);
    }
    if (once) once(std::move(value));
  }
  // Runs when the last Responder sharing this state is gone; a call never answered is rejected
  // then.
  ~State() {
    if (deliver) deliver(Answer(std::in_place_index<1>, "the command was not answered"));
  }
};

// Copies of a Responder share this state, so whichever copy answers first settles the call.
Responder::Responder(std::function<void(Answer)> deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}
void Responder::resolve(nlohmann::json value) const { state_->answer(Answer(std::in_place_index<0>, std::move(value))); }
void Responder::reject(std::string error) const { state_->answer(Answer(std::in_place_index<1>, std::move(error))); }

std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  // ("open", "path", "must be absolute") gives "invalid argument `path` of command `open`: must be
  // absolute".
  std::string text = "invalid argument `";
  text.append(key).append("` of command `").append(command).append("`: ").append(reason);
  return text;
}

std::string command_not_found_error(std::string_view command) {
  std::string text = "command `";
  text.append(command).append("` not found");
  return text;
}

std::string unreadable_arguments_error(std::string_view command) {
  std::string text = "invalid arguments of command `";
  text.append(command).append("`: the arguments could not be read as JSON");
  return text;
}

// --- windows ----------------------------------------------------------------

WindowBuilder::WindowBuilder(std::string label, WindowContent content) {
  settings_.label = std::move(label);
  settings_.content = std::move(content);
}
WindowBuilder& WindowBuilder::title(std::string title) {
  settings_.title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(int width, int height) {
  settings_.inner_size = LogicalSize{width, height};
  return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(int width, int height) {
  settings_.min_inner_size = LogicalSize{width, height};
  return *this;
}
WindowBuilder& WindowBuilder::initialization_script(std::string script) {
  // Appends, so scripts run in the order the calls were made.
  settings_.initialization_scripts.push_back(std::move(script));
  return *this;
}
WindowBuilder& WindowBuilder::drag_drop(DragDrop mode) {
  settings_.drag_drop = mode;
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationHook hook) {
  settings_.navigation_hook = std::move(hook);
  return *this;
}
WindowBuilder& WindowBuilder::on_download(std::shared_ptr<DownloadHook> hook) {
  settings_.download_hook = std::move(hook);
  return *this;
}

Outcome<CreatedWindow> create_window(AppHandle const& app, WindowBuilder builder) {
  WindowSettings settings = std::move(builder).take();
  // Copied before the settings are moved into the closure, because the handles returned below need
  // it.
  std::string label = settings.label;
  // The label check and the creation run together on the main thread, so no other request can take
  // the label between them.
  auto made = query<Ok>(app, [settings = std::move(settings)](Backend& backend) mutable {
    if (backend.has_window(settings.label)) {
      return Outcome<>(Err{"a window labelled \"" + settings.label + "\" already exists"});
    }
    return backend.create_window(std::move(settings));
  });
  // The Ok value carries nothing; on success only the handles are built from the label.
  if (!made) return Err{made.error()};
  return CreatedWindow{Window(app, label), WebView(app, label)};
}

std::optional<Window> window_by_label(AppHandle const& app, std::string_view label) {
  // Returns only a handle; if the window closes later, requests through it fail.
  if (!app.backend().has_window(label)) return std::nullopt;
  return Window(app, std::string(label));
}

Outcome<> restore_window(Window const& window) {
  // The label is captured by value, so a posted request does not depend on the Window object
  // outliving the call.
  return request(window.app(), [label = window.label()](Backend& b) { return b.restore_window(label); });
}
Outcome<> show_window(Window const& window) {
  return request(window.app(), [label = window.label()](Backend& b) { return b.show_window(label); });
}
Outcome<> focus_window(Window const& window) {
  return request(window.app(), [label = window.label()](Backend& b) { return b.focus_window(label); });
}
Outcome<bool> window_has_focus(Window const& window) {
  return query<bool>(window.app(), [label = window.label()](Backend& b) { return b.window_has_focus(label); });
}
Outcome<> set_window_badge(Window const& window, std::optional<std::uint32_t> count) {
  return request(window.app(), [label = window.label(), count](Backend& b) { return b.set_window_badge(label, count); });
}
Outcome<url::Url> webview_url(WebView const& webview) {
  return query<url::Url>(webview.app(), [label = webview.label()](Backend& b) { return b.webview_url(label); });
}
Outcome<> navigate_webview(WebView const& webview, url::Url const& target) {
  return request(webview.app(),
                 [label = webview.label(), target](Backend& b) { return b.navigate_webview(label, target); });
}

// --- desktop services -------------------------------------------------------

Outcome<> open_in_browser(AppHandle const& app, std::string_view address) {
  // With no opener component, the address is not even parsed.
  if (app.backend().component(OPENER_COMPONENT) == nullptr) {
    return Err{std::string("the opener component is not registered")};
  }
  auto parsed = url::parse_url(address, nullptr);
  if (!parsed) return Err{"not an address: " + std::string(address)};
  // Only addresses a browser, a mail program or a dialler takes are handed
  // on: a file: address or a custom protocol handler would run local
  // programs on a page's say-so.
  if (!is_outside_scheme(parsed->scheme())) {
    return Err{"refused to open an address of scheme \"" + std::string(parsed->scheme()) + "\""};
  }
  // The text is passed on exactly as the caller gave it, not rewritten from the parse.
  return request(app, [text = std::string(address)](Backend& b) { return b.open_in_browser(text); });
}

Outcome<> reveal_in_file_manager(AppHandle const& app, std::filesystem::path const& path) {
  if (app.backend().component(OPENER_COMPONENT) == nullptr) {
    return Err{std::string("the opener component is not registered")};
  }
  std::error_code error;
  // The error_code overloads report problems instead of throwing; a relative path is made absolute
  // against the current directory.
  auto absolute = std::filesystem::absolute(path, error);
  if (error) return Err{"cannot make " + path.string() + " absolute: " + error.message()};
  // An exists check that fails with an error is reported as "does not exist" too.
  if (!std::filesystem::exists(absolute, error)) return Err{absolute.string() + " does not exist"};
  return request(app, [absolute](Backend& b) { return b.reveal_in_file_manager(absolute); });
}

Outcome<> show_notification(AppHandle const& app, Notification const& notification) {
  if (app.backend().component(NOTIFICATION_COMPONENT) == nullptr) {
    return Err{std::string("the notification component is not registered")};
  }
  // The notification is copied into the closure, since a posted request may run after the caller's
  // object is gone.
  return request(app, [notification](Backend& b) { return b.show_notification(notification); });
}

// --- components and the application ----------------------------------------

App::~App() {
  // A moved-from application has no back end left.
  if (handle_.shared_backend()) handle_.backend().release();
}

void App::run_setup_hook() {
  // An application built without a setup hook counts as set up.
  auto done = setup_ ? setup_(*this) : Outcome<>(Ok{});
  if (!done) {
    abort_with("Failed to setup app: error encountered during setup hook", done.error());
  }
}

AppBuilder::AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

AppBuilder& AppBuilder::add_plugin(std::unique_ptr<Component> component) {
  // A null component is ignored and not registered.
  if (component) components_.push_back(std::move(component));
  return *this;
}

AppBuilder& AppBuilder::hardware_acceleration(HardwareAcceleration policy) {
  acceleration_ = policy;
  return *this;
}

std::vector<std::string> AppBuilder::plugin_names() const {
  std::vector<std::string> names;
  for (auto const& c : components_) names.emplace_back(c->name());
  return names;
}

Component const* AppBuilder::plugin(std::string_view name) const {
  for (auto const& c : components_) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

Outcome<App> AppBuilder::build(AppContext context, CommandHandler commands, SetupHook setup) && {
  // Names are checked before any back end is made, so a duplicate costs no event loop. The views
  // point into the components, which outlive this loop.
  std::set<std::string_view> names;
  for (auto const& c : components_) {
    if (!names.insert(c->name()).second) {
      return Err{"a component named \"" + std::string(c->name()) + "\" is registered twice"};
    }
  }
  auto backend = create_backend(BackendOptions{acceleration_});
  // Set before init, so init already sees the context, the command handler and the components.
  backend->context_ = std::move(context);
  backend->commands_ = std::move(commands);
  backend->components_ = std::move(components_);
  if (auto ready = backend->init(); !ready) return Err{ready.error()};

  AppHandle handle(backend);
  // Components start in registration order; the first failure ends the build with its error.
  for (auto const& c : backend->components_) {
    if (auto started = c->start(handle); !started) {
      return Err{"the " + std::string(c->name()) + " component failed to start: " + started.error()};
    }
  }
  // Runs only after every component has started.
  if (backend->context_.assets) backend->context_.assets->on_setup();
  return App(std::move(handle), std::move(setup));
}

void run_app(App app) {
  int const status = app.handle().backend().run(app);
  std::fflush(stdout);
  std::fflush(stderr);
  // std::exit does not unwind, so `app` is never destroyed and ~App's release does not run on this
  // path.
  std::exit(status);
}

}  // namespace varnel::shell
