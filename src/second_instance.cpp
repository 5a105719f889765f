// A later launch brings the running instance's main window to the front.

#include "src/second_instance.h"

#include "src/main_window.h"

namespace varnel {

void focus_main_window(shell::AppHandle const& app) {
  auto window = shell::window_by_label(app, MAIN_WINDOW);
  if (!window) return;
  // Each request is made whatever the one before gave: a minimised window must
  // be restored and shown before it can take the focus.
  (void)shell::restore_window(*window);
  (void)shell::show_window(*window);
  (void)shell::focus_window(*window);
}

void on_second_instance(shell::AppHandle const& app, std::vector<std::string> /*arguments*/,
                        std::string /*working_directory*/) {
  focus_main_window(app);
}

}  // namespace varnel
