#pragma once
// The command bridge's native half, shared by the back ends: what happens to
// one command call a page made, from the access check to the answer. A back
// end reports the call as its engine saw it and delivers the answer back to
// the page. The program never includes this header.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace varnel::shell {

// One command call, as the engine reports it (never as the page claims it).
struct PageCall {
  std::string window_label;
  std::string webview_label;
  std::string command;       // the name as the page sent it, every byte of it (NUL included)
  std::string payload_json;  // the arguments, as the engine's JSON text
  std::string frame_address; // the address of the document that made the call
  bool main_frame = false;   // whether that document is the web view's main frame
};

// Answers one call, on the main thread: a call from anywhere but a main
// frame, or one the context's access table does not admit (judged by the
// window label, the web-view label and the frame's address; a frame is local
// when is_local_address holds for its address), is refused with
// "Command <name> not allowed by ACL" and the command handler never sees it.
// An admitted call goes to the handler with a responder that delivers its
// answer; a handler that does not take the command gets
// command_not_found_error. Arguments read by read_engine_json; an admitted
// call whose arguments cannot be read is rejected with
// unreadable_arguments_error and the handler never sees it. `deliver` runs at
// most once, with the value or the error text.
void dispatch_page_call(AppHandle const& app, PageCall const& call, std::function<void(Responder::Answer)> deliver);

// Reads JSON text that the web engine's serialiser wrote from a page's
// values. A page's strings are UTF-16 and may hold a lone surrogate, which
// the serialiser writes as an escape ("\ud800") that no strict JSON reader
// takes; such an escape is read as U+FFFD, as the encoding standard's UTF-8
// encoder (TextEncoder) turns it, so one odd string does not make the whole
// text unreadable. A surrogate pair written as two escapes stays the
// character it encodes. Nothing when the text is not JSON even so.
[[nodiscard]] std::optional<nlohmann::json> read_engine_json(std::string_view text);

}  // namespace varnel::shell
