// The bare reference window of the start-up benchmark: one GTK window with one
// WebKitGTK web view that loads the address it is given, and nothing else. It is
// what any GTK + WebKitGTK wrapper costs at least, so the program is measured
// against it.
//
//   varnel_bare_window URL [--policy never|default] [--trust-cert PEM HOST]
//
// --policy never sets the hardware-acceleration policy to "never" (no compositing);
// --trust-cert pins a self-signed test certificate to one host, as the test build
// of the program does, so both load the same https page the same way.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL [--policy never|default] [--trust-cert PEM HOST]\n", argv[0]);
    return 2;
  }
  char const* url = argv[1];
  bool never = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--policy") == 0 && i + 1 < argc) {
      never = std::strcmp(argv[++i], "never") == 0;
    } else if (std::strcmp(argv[i], "--trust-cert") == 0 && i + 2 < argc) {
      GError* error = nullptr;
      GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[i + 1], &error);
      if (cert == nullptr) {
        std::fprintf(stderr, "certificate: %s\n", error->message);
        return 2;
      }
      webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), cert, argv[i + 2]);
      g_object_unref(cert);
      i += 2;
    }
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
