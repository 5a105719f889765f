#pragma once
// The UI process's half of the web-process extension (shell/gtk/extension):
// the extension is found from the executable's location, and each web view hears the
// extension's refused navigations (for the navigation hook's effects) and
// command calls (for the access check and the command handler). Internal to
// shell/gtk.

#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_backend.h"

namespace varnel::shell::gtk {

// Points `context` at the extension's folder, found from this executable's
// own location (through /proc/self/exe, never the environment or the working
// folder): beside it in the build folder, or where an installation keeps it
// relative to its program folder. Registers the scheme refused navigations are sent to. An error
// when the extension is not there: without it the program would run with no
// navigation policy and no command bridge.
Outcome<> attach_web_extension(WebKitWebContext* context);

// Connects the window's web view to the extension's messages and to its main
// frame's load failures. The handlers take `window` as their data, so
// disconnecting by it removes them.
void connect_web_process(NativeWindow* window);

}  // namespace varnel::shell::gtk
