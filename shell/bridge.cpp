#include "shell/bridge.h"

#include "shell/access.h"
#include "shell/backend.h"

namespace varnel::shell {

namespace {

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace

void dispatch_page_call(AppHandle const& app, PageCall const& call, std::function<void(Responder::Answer)> deliver) {
  Responder responder(std::move(deliver));
  // The bridge exists in main frames only; a call from anywhere else is
  // refused as the access table would refuse it.
  if (!call.main_frame) {
    responder.reject(not_allowed(call.command));
    return;
  }
  // An address that does not parse fits no grant.
  auto const address = url::parse_url(call.frame_address);
  url::Url const* frame_url = address ? &*address : nullptr;
  CallOrigin const origin{call.window_label, call.webview_label, frame_url,
                          frame_url != nullptr && is_local_address(*frame_url)};
  Backend& backend = app.backend();
  if (auto admitted = check_access(backend.context().access, call.command, origin); !admitted) {
    responder.reject(admitted.error());
    return;
  }
  CommandHandler const& handler = backend.command_handler();
  if (!handler) {
    responder.reject(command_not_found_error(call.command));
    return;
  }
  // A payload that is not a JSON object lacks every key: text that is not
  // JSON at all reaches the handler as null.
  nlohmann::json payload = nlohmann::json::parse(call.payload_json, nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded()) payload = nullptr;
  bool const taken = handler(call.command, Invocation{app, WebView(app, call.webview_label), std::move(payload), responder});
  // A handler that does not take the command leaves the call unanswered.
  if (!taken) responder.reject(command_not_found_error(call.command));
}

}  // namespace varnel::shell
