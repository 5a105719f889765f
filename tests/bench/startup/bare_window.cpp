// The bare reference window of the start-up benchmark: one GTK window with one
// WebKitGTK web view that loads the address it is given, and nothing else. It is
// what any GTK + WebKitGTK wrapper costs at least, so the program is measured
// against it.
//
//   varnel_bare_window URL [--policy never|default] [--trust-cert PEM HOST]
//   varnel_bare_window --start-page DIR [--policy never|default] [--trust-cert PEM HOST]
//
// --policy never sets the hardware-acceleration policy to "never" (no compositing)
// and, as the program does under that policy, skips the engine's DMA-BUF renderer
// probe, whose buffers only composited frames use;
// --trust-cert pins a self-signed test certificate to one host, as the test build
// of the program does, so both load the same https page the same way;
// --start-page serves the files of DIR (a start page: index.html and what it loads)
// on a local scheme, secure and CORS-enabled as the program's local origin is, and
// opens its index.html instead of URL: the same start page, probe and move to the
// service as the program's, without anything of the program's own.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char const* kStartScheme = "bench";
constexpr char const* kStartAddress = "bench://start.localhost/index.html";

char const* content_type_for(std::string const& name) {
  auto const ends_with = [&](char const* suffix) {
    std::size_t const n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
  };
  if (ends_with(".html")) return "text/html";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".js")) return "text/javascript";
  if (ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers "bench://start.localhost/NAME" with the file NAME of the start-page
// folder; only plain names directly in that folder are served.
extern "C" void on_start_request(WebKitURISchemeRequest* request, gpointer data) {
  char const* folder = static_cast<char const*>(data);
  std::string name = webkit_uri_scheme_request_get_path(request);
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty()) name = "index.html";
  if (name.find('/') != std::string::npos || name.front() == '.') {
    finish_not_found(request);
    return;
  }
  gchar* path = g_build_filename(folder, name.c_str(), nullptr);
  gchar* content = nullptr;
  gsize size = 0;
  bool const read = g_file_get_contents(path, &content, &size, nullptr) != FALSE;
  g_free(path);
  if (!read) {
    finish_not_found(request);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(content, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type_for(name));
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  char const* url = nullptr;
  char const* start_page = nullptr;
  char const* cert_file = nullptr;
  char const* cert_host = nullptr;
  bool never = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--policy") == 0 && i + 1 < argc) {
      never = std::strcmp(argv[++i], "never") == 0;
    } else if (std::strcmp(argv[i], "--trust-cert") == 0 && i + 2 < argc) {
      cert_file = argv[i + 1];
      cert_host = argv[i + 2];
      i += 2;
    } else if (std::strcmp(argv[i], "--start-page") == 0 && i + 1 < argc) {
      start_page = argv[++i];
    } else if (url == nullptr && argv[i][0] != '-') {
      url = argv[i];
    } else {
      url = nullptr;
      start_page = nullptr;
      break;
    }
  }
  if ((url == nullptr) == (start_page == nullptr)) {
    std::fprintf(stderr,
                 "usage: %s URL|--start-page DIR [--policy never|default] [--trust-cert PEM HOST]\n", argv[0]);
    return 2;
  }
  // Before the engine starts, as the program does (a value already set wins).
  if (never) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  if (cert_file != nullptr) {
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_file(cert_file, &error);
    if (cert == nullptr) {
      std::fprintf(stderr, "certificate: %s\n", error->message);
      g_error_free(error);
      return 2;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, cert, cert_host);
    g_object_unref(cert);
  }
  if (start_page != nullptr) {
    webkit_web_context_register_uri_scheme(context, kStartScheme, on_start_request, const_cast<char*>(start_page),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kStartScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kStartScheme);
    url = kStartAddress;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(reinterpret_cast<GtkWindow*>(window), 1280, 840);
  gtk_window_set_title(reinterpret_cast<GtkWindow*>(window), "bare");
  GtkWidget* view = webkit_web_view_new();
  if (never) {
    WebKitSettings* settings = webkit_web_view_get_settings(reinterpret_cast<WebKitWebView*>(view));
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(reinterpret_cast<GtkContainer*>(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(reinterpret_cast<WebKitWebView*>(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
