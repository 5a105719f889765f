// Sending the main window to a page of the service origin, from any thread.

#include "src/navigation.h"

#include "config/service_origin.h"
#include "src/main_window.h"

namespace varnel {

void navigate_main(shell::AppHandle const& app, std::string_view path_reference) {
  // 1. The main window; 2. the reference joined onto the service origin.
  auto window = shell::window_by_label(app, MAIN_WINDOW);
  auto target = config::join_service_origin(path_reference);
  // 3.-4. Nothing without both.
  if (!window || !target) return;
  // 5. The request; posted to the event loop when made from another thread.
  (void)shell::navigate_webview(window->webview(), *target);
}

void redirect_to_app(shell::AppHandle app) { navigate_main(app, "/app"); }

}  // namespace varnel
