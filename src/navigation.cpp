// Sending the main window to a page of the service origin, from any thread.

#include "src/navigation.h"

#include "config/service_origin.h"
#include "src/main_window.h"

namespace varnel {

void navigate_main(shell::AppHandle const& app, std::string_view path_reference) {
  auto window = shell::window_by_label(app, MAIN_WINDOW);
  auto target = config::join_service_origin(path_reference);
  // Nothing without both; the request is dropped silently.
  if (!window || !target) return;
  // From another thread the shell posts the request to the event loop.
  (void)shell::navigate_webview(window->webview(), *target);
}

void redirect_to_app(shell::AppHandle app) { navigate_main(app, "/app"); }

}  // namespace varnel
