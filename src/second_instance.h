#pragma once
// A later launch of the program: the running instance brings its main window
// to the front.

#include <string>
#include <vector>

#include "shell/shell.h"

namespace varnel {

// The single-instance component's callback: brings the main window to the
// front; the later launch's arguments and folder are not used.
void on_second_instance(shell::AppHandle const& app, std::vector<std::string> arguments,
                        std::string working_directory);

// Restores, shows and focuses the main window, in that order, each whatever
// the one before gave; nothing when there is no main window. Any thread.
void focus_main_window(shell::AppHandle const& app);

}  // namespace varnel
