#pragma once
// Sending the main window somewhere on the service origin.

#include <string_view>

#include "shell/shell.h"

namespace varnel {

// Sends the main window to `path_reference` ("/app", "/desktop-finish#c=...")
// joined onto the service origin. Nothing when the window is missing or the
// join fails; any thread (from another thread the request is posted to the
// event loop and this returns without waiting).
void navigate_main(shell::AppHandle const& app, std::string_view path_reference);

// The body of the short-lived thread that sends the main window to "/app".
void redirect_to_app(shell::AppHandle app);

}  // namespace varnel
