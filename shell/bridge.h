#pragma once
// The command bridge's native half, shared by the back ends: what happens to
// one command call a page made, from the access check to the answer. A back
// end reports the call as its engine saw it and delivers the answer back to
// the page. The program never includes this header.

#include <functional>
#include <string>

#include "shell/shell.h"

namespace varnel::shell {

// One command call, as the engine reports it (never as the page claims it).
struct PageCall {
  std::string window_label;
  std::string webview_label;
  std::string command;       // the name as the page sent it
  std::string payload_json;  // the arguments, as JSON text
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
// command_not_found_error. Arguments that are not JSON reach the handler as
// null. `deliver` runs at most once, with the value or the error text.
void dispatch_page_call(AppHandle const& app, PageCall const& call, std::function<void(Responder::Answer)> deliver);

}  // namespace varnel::shell
