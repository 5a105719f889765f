// The GTK back end: the application and its loop, work posted from other
// threads, the web context with its persistent data, the local origin, and
// the desktop services.

#include "shell/gtk/gtk_backend.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "shell/gtk/web_process.h"
#include "shell/local_origin.h"

namespace varnel::shell {

std::shared_ptr<Backend> create_backend(BackendOptions const& options) {
  auto backend = std::make_shared<gtk::GtkBackend>(options);
  backend->self_ = backend;
  return backend;
}

}  // namespace varnel::shell

namespace varnel::shell::gtk {

namespace {

// The folder named after the application under one of the user's base
// folders ($XDG_DATA_HOME, $XDG_CACHE_HOME).
std::filesystem::path app_folder(char const* base, std::string const& identifier) {
  return std::filesystem::path(base) / (identifier.empty() ? std::string("varnel") : identifier);
}

extern "C" void on_local_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkBackend*>(data)->serve_local_request(request);
}

extern "C" void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data) {
  static_cast<GtkBackend*>(data)->download_started(download);
}

extern "C" void on_activate(GApplication* /*application*/, gpointer data) {
  static_cast<GtkBackend*>(data)->activate();
}

extern "C" gboolean on_posted(gpointer data) {
  static_cast<GtkBackend*>(data)->drain_posted();
  return G_SOURCE_REMOVE;
}

// WebKitGTK's switch for its DMA-BUF renderer (documented among its
// environment variables; it has no API).
constexpr char const* DMABUF_RENDERER_SWITCH = "WEBKIT_DISABLE_DMABUF_RENDERER";
// Whether init set the switch (so programs the shell launches drop it).
bool dmabuf_switch_set_here = false;

// NOTE: when the first web context is made, the engine asks the GPU driver
// (through EGL) how the web process could hand it frames in DMA-BUF buffers,
// on the main thread and before the web process can be launched: about 130 ms
// with Mesa's software driver. Those buffers carry composited frames only;
// under the policy "never" nothing is composited (frames come in shared
// memory), so the question is skipped. A value already in the environment
// wins. Called while the process has no other thread (setenv).
void skip_unused_renderer_probe(HardwareAcceleration policy) {
  if (policy != HardwareAcceleration::never || g_getenv(DMABUF_RENDERER_SWITCH) != nullptr) return;
  g_setenv(DMABUF_RENDERER_SWITCH, "1", TRUE);
  dmabuf_switch_set_here = true;
}

extern "C" void on_accessibility_bus_address(GObject* bus, GAsyncResult* result, gpointer /*data*/) {
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr)) g_variant_unref(reply);
}

// NOTE: before it launches a web process, the engine asks the session bus for
// the accessibility bus's address, synchronously on the main thread; where
// that service is not running yet, the bus starts it first (about 60 ms here).
// Asked once early and without waiting, it is running by the time the engine
// asks. Where the desktop already runs it, this is one cheap call.
void start_accessibility_bus_early() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;  // no session bus: the engine finds none either
  g_dbus_connection_call(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                         G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_accessibility_bus_address,
                         nullptr);
  g_object_unref(bus);
}

extern "C" gboolean on_quit_signal(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

// The end of the desktop session (SIGTERM, SIGHUP), `kill` and Ctrl+C in a
// terminal (SIGINT) end the program the way closing its window does: the
// loop ends and the components save what they keep. A signal the program was started with ignored (nohup,
// a background job) stays ignored. Returns the sources to remove.
std::vector<guint> quit_on_signals(GApplication* application) {
  std::vector<guint> sources;
  for (int const number : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction inherited {};
    if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sources.push_back(g_unix_signal_add(number, on_quit_signal, application));
  }
  return sources;
}

void finish_with_error(WebKitURISchemeRequest* request, GQuark domain, int code, std::string const& message) {
  GError* error = g_error_new_literal(domain, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

void keep_engine_switches_to_self(GAppLaunchContext* context) {
  if (context != nullptr && dmabuf_switch_set_here) g_app_launch_context_unsetenv(context, DMABUF_RENDERER_SWITCH);
}

GtkBackend::~GtkBackend() = default;

AppHandle GtkBackend::handle() { return AppHandle(self_.lock()); }

bool GtkBackend::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// --- build and loop ---------------------------------------------------------------

Outcome<> GtkBackend::init() {
  main_thread_ = std::this_thread::get_id();
  // Before any GTK or WebKit call.
  skip_unused_renderer_probe(options_.hardware_acceleration);
  start_accessibility_bus_early();
  std::string const& identifier = context().settings.identifier;
  char const* id = g_application_id_is_valid(identifier.c_str()) != FALSE ? identifier.c_str() : nullptr;
  // The windows' WM_CLASS (both parts) is the identifier, as are the
  // application id and the desktop entry's name, so docks and launchers match
  // a running window to its entry and icon.
  if (id != nullptr) g_set_prgname(id);
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    return Err{std::string("cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)")};
  }
  // GTK sets the class part while it opens the display (from the program
  // name, first letter upper-cased); the windows made from now on take this.
  if (id != nullptr) gdk_set_program_class(id);
  // NOTE: the application claims no uniqueness of its own: the single-instance
  // component, when registered, makes it unique (claim_instance).
  application_ = GObjectPtr<GtkApplication>::adopt(gtk_application_new(id, G_APPLICATION_NON_UNIQUE));
  if (!application_) return Err{std::string("cannot create the application")};
  if (!context().settings.product_name.empty()) g_set_application_name(context().settings.product_name.c_str());
  g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
  // The web engine is prepared with the first window (create_window), so a
  // launch that the single-instance component hands over never starts it.
  return Ok{};
}

Outcome<> GtkBackend::prepare_web_context() {
  std::string const& identifier = context().settings.identifier;
  auto const data_folder = app_folder(g_get_user_data_dir(), identifier);
  auto const cache_folder = app_folder(g_get_user_cache_dir(), identifier);
  for (auto const& folder : {data_folder, cache_folder}) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      return Err{"cannot create the folder " + folder.string()};
    }
  }
  // Cookies, local storage and the cache stay across starts, so a user stays
  // signed in.
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr));
  web_context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  // WebKitGTK keeps cookies in memory unless told where to keep them.
  auto const cookies = data_folder / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // The local origin: secure (so its pages are a secure context) and
  // CORS-enabled (so its pages may fetch across origins under the policy).
  std::string const scheme(LOCAL_SCHEME);
  webkit_web_context_register_uri_scheme(web_context_.get(), scheme.c_str(), on_local_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  // The web-process extension: the top-level navigation policy and the
  // command bridge.
  if (auto attached = attach_web_extension(web_context_.get()); !attached) return attached;

  g_signal_connect(web_context_.get(), "download-started", G_CALLBACK(on_download_started), this);

#ifdef VARNEL_TEST_TLS_CERT
  // Test builds only: trust the fake service's certificate for its host alone.
  {
    ErrorPtr error;
    auto certificate =
        GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(VARNEL_TEST_TLS_CERT, error.out()));
    if (!certificate) return Err{std::string("cannot read the test certificate: ") + error.message()};
    webkit_web_context_allow_tls_certificate_for_host(web_context_.get(), certificate.get(), VARNEL_TEST_TLS_HOST);
  }
#endif
  return Ok{};
}

int GtkBackend::run(App& app) {
  app_ = &app;
  std::vector<guint> const signal_sources = quit_on_signals(G_APPLICATION(application_.get()));
  int const status = g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
  // The loop ended normally: the components' last word (the window state).
  components_exiting();
  // Only now: a second signal during the save must not cut it short.
  for (guint const source : signal_sources) g_source_remove(source);
  app_ = nullptr;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(posted_mutex_);
    loop_closed_ = true;
    dropped.swap(posted_);
  }
  return status;
}

void GtkBackend::activate() {
  // The loop is ready: the setup hook runs once (a later activation, such as
  // one forwarded by a second launch, does not repeat it).
  if (setup_done_ || app_ == nullptr) return;
  setup_done_ = true;
  app_->run_setup_hook();
}

// NOTE: work is queued here and woken with an idle source rather than handed
// to g_main_context_invoke: invoked from another thread while the loop is
// between iterations, g_main_context_invoke may acquire the context and run
// the work on the calling thread.
bool GtkBackend::post(std::function<void()> work) {
  bool wake = false;
  {
    std::lock_guard lock(posted_mutex_);
    if (loop_closed_) return false;
    posted_.push_back(std::move(work));
    wake = !std::exchange(drain_scheduled_, true);
  }
  if (wake) g_idle_add_full(G_PRIORITY_DEFAULT, on_posted, this, nullptr);
  return true;
}

void GtkBackend::drain_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(posted_mutex_);
    batch.swap(posted_);
    drain_scheduled_ = false;
  }
  for (auto& work : batch) work();
}

bool GtkBackend::has_window(std::string_view label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.find(label) != labels_.end();
}

NativeWindow* GtkBackend::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// --- local origin -------------------------------------------------------------------

void GtkBackend::serve_local_request(WebKitURISchemeRequest* request) {
  auto const address = url::parse_url(webkit_uri_scheme_request_get_uri(request));
  if (!address || !is_local_address(*address)) {
    finish_with_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such host on the local origin");
    return;
  }
  if (!context().assets) {
    finish_with_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded files");
    return;
  }
  auto served = serve_asset(*context().assets, context().settings.csp, address->pathname());
  if (!served) {
    finish_with_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  auto const size = served->body.size();
  GBytes* bytes = g_bytes_new(served->body.data(), size);
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  std::string const mime(served->mime_type);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (served->csp) soup_message_headers_append(headers, "Content-Security-Policy", served->csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The desktop services (open_in_browser, reveal_in_file_manager,
// show_notification) and the single instance live in
// shell/gtk/components_gtk.cpp, the window state in shell/gtk/window_state_gtk.cpp.

}  // namespace varnel::shell::gtk
