#pragma once
// What the GTK back end and its web-process extension agree on: where the
// extension lives, the messages between them, and the scheme a refused
// navigation is sent to. Included by both sides; no WebKit types here.

#include <string_view>

namespace varnel::shell::gtk::extension {

// The extension's folder, beside the executable, and the shared object in it
// (the engine loads every shared object of the folder, so it holds this one
// alone).
inline constexpr std::string_view DIRECTORY_NAME = "varnel-web-extension";
inline constexpr std::string_view FILE_NAME = "varnel-web-extension.so";

// Extension -> UI: the extension refused a top-level navigation of the page;
// parameters "(s)": the target's address as the engine had it. The UI runs
// the window's navigation hook with it for the hook's effects.
inline constexpr std::string_view NAVIGATION_REFUSED = "varnel:navigation-refused";
inline constexpr std::string_view NAVIGATION_REFUSED_TYPE = "(s)";

// Extension -> UI: a page called the command bridge; parameters "(sssb)":
// the command name as a JSON string, the JSON text of the arguments, the
// address of the document that holds the bridge, and whether that document
// is the page's main frame. The reply, under the same name, is "(bs)": true
// and the JSON text of the value, or false and the error text as a JSON
// string. Page texts travel as JSON because it carries every character of
// them (NUL, lone surrogates) where GLib's strings would end at a NUL and
// the engine's UTF-8 conversion ends at a lone surrogate.
inline constexpr std::string_view INVOKE = "varnel:invoke";
inline constexpr std::string_view INVOKE_TYPE = "(sssb)";
inline constexpr std::string_view INVOKE_REPLY_TYPE = "(bs)";

// A first request the extension refuses is rewritten to this scheme, which
// the UI serves with an error and whose failure it keeps off the screen: the
// view stays on its page. (Cancelling such a request outright would replace
// the page with an empty one.)
inline constexpr std::string_view REFUSED_SCHEME = "varnel-refused";

}  // namespace varnel::shell::gtk::extension
