// The GTK back end's web-process extension: the shell's eyes inside the web
// engine's own process, where it can tell the main frame from the others.
// The engine loads it into every web process from the folder beside the
// executable (protocol.h); it talks to the UI process in user messages.
//
// Top-level navigations. The UI process's policy signal fires for frames as
// well and cannot tell them apart, so the decision is taken here, on the
// engine's "send-request" signal, which sees every request (each
// server-redirect step included) synchronously before it leaves.
// request_policy.h picks out the requests of main-frame navigations
// (Sec-Fetch-Dest, or the page's provisional address where the engine sends
// no fetch metadata). Those are put to the program's rule,
// top_level_navigation_allowed (shell/navigation_rule.h), linked in here: the
// same pure function the program's navigation hook decides by, so there is
// one policy. A refused first request is rewritten to the refused scheme,
// which the UI fails quietly (the page stays, with its state); a refused
// redirect step is cancelled (the page stays too). Either way the UI process
// is told the refused target and runs the window's navigation hook with it on
// its main thread, for the hook's effects (opening the address outside, the
// redirect, the sign-in start).
// Frames' navigations never reach the rule or the hook. Schemes the engine
// cannot show and whose request it never sends are caught by the UI process
// in the main frame's load failure instead (shell/gtk/web_process.cpp).
//
// The command bridge. In the main frame of every page (never in a frame),
// as each document's window object is made and before any page script runs,
// window.__varnel becomes a frozen object, itself a non-writable,
// non-configurable property, whose non-writable native invoke(name, args)
// returns a promise. A call sends the UI process the name and the arguments,
// both as JSON text (which carries every character of them), and the address
// of the document, which the UI checks against
// the access table before the command handler sees it; the reply settles the
// promise. The address is read by the extension, never taken from the page:
//   - from the document itself, in a script world of the extension's own, so
//     page script cannot change what is read (webkit_frame_get_uri is not
//     used: the engine moves it to the target of a navigation as soon as the
//     navigation starts, and leaves it there when the navigation is refused,
//     so a page could borrow the address of a page it never became);
//   - from the document that holds this bridge object, and only while that
//     document is the one the frame shows. The engine gives a native function
//     its own realm, not the caller's; but only a frame that the same-origin
//     policy lets script the main frame can reach the object at all, and such
//     a frame can run code in the main frame's realm anyway, so it is judged
//     as the main frame it could act as. Frames of other origins get a
//     SecurityError and have no bridge of their own.
// No other way to the handler exists: the shell registers no script message
// handler (window.webkit.messageHandlers) and listens to no postMessage.

#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/gtk/extension/protocol.h"
#include "shell/gtk/extension/request_policy.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/navigation_rule.h"
#include "shell/shell.h"

namespace varnel::shell::gtk::extension {

namespace {

// The extension's own script world, from which documents' addresses are read.
WebKitScriptWorld* reading_world = nullptr;

// A NUL-terminated copy of a name, for GLib.
std::string c_text(std::string_view view) { return std::string(view); }

// --- top-level navigations ---------------------------------------------------------

std::optional<std::string_view> header(WebKitURIRequest* request, char const* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (headers == nullptr) return std::nullopt;
  char const* value = soup_message_headers_get_one(headers, name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::string_view or_empty(char const* value) { return value != nullptr ? std::string_view(value) : std::string_view(); }

extern "C" gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected,
                                    gpointer /*data*/) {
  char const* address = webkit_uri_request_get_uri(request);
  if (address == nullptr) return FALSE;
  std::optional<std::string_view> redirected_from;
  if (redirected != nullptr) redirected_from = or_empty(webkit_uri_response_get_uri(redirected));
  RequestFacts const facts{address, header(request, "Sec-Fetch-Dest"), redirected_from,
                           or_empty(webkit_web_page_get_uri(page))};
  RequestDecision const decision = decide_request(facts, top_level_navigation_allowed);
  if (decision.action == RequestAction::send) return FALSE;

  // The UI process runs the navigation hook for the refusal's effects.
  std::string const refused = decision.refused_target->href();
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(c_text(NAVIGATION_REFUSED).c_str(),
                              g_variant_new(c_text(NAVIGATION_REFUSED_TYPE).c_str(), refused.c_str())),
      nullptr, nullptr, nullptr);
  if (decision.action == RequestAction::cancel) return TRUE;
  std::string const rewritten = std::string(REFUSED_SCHEME) + ":navigation";
  webkit_uri_request_set_uri(request, rewritten.c_str());
  return FALSE;
}

// --- the command bridge ----------------------------------------------------------

// Where one bridge object was made: the page and its main frame, held weakly
// (the page script may keep the object beyond either).
struct BridgeSite {
  GWeakRef page;
  GWeakRef frame;
};

void free_site(gpointer data) {
  auto* site = static_cast<BridgeSite*>(data);
  g_weak_ref_clear(&site->page);
  g_weak_ref_clear(&site->frame);
  delete site;
}

template <typename T>
GObjectPtr<T> strong(GWeakRef* ref) {
  return GObjectPtr<T>::adopt(static_cast<T*>(g_weak_ref_get(ref)));
}

// Calls a promise's resolve or reject function with one argument.
void call_with(JSCValue* function, JSCValue* argument) {
  auto result = GObjectPtr<JSCValue>::adopt(jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE));
  (void)result;
}

void reject_with(JSCValue* reject, std::string const& reason) {
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(jsc_value_get_context(reject), reason.c_str()));
  call_with(reject, value.get());
}

// A promise already rejected with `reason`.
JSCValue* rejected_promise(JSCContext* context, std::string reason) {
  return jsc_value_new_promise(
      context, [](JSCValue* /*resolve*/, JSCValue* reject, gpointer data) {
        reject_with(reject, *static_cast<std::string*>(data));
      },
      &reason);
}

// One call waiting for the UI process's answer.
struct PendingCall {
  GObjectPtr<JSCValue> resolve;
  GObjectPtr<JSCValue> reject;
};

// The UI process's answer settles the promise; no answer at all rejects it.
extern "C" void on_invoke_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  if (!call->resolve || !call->reject) return;
  ErrorPtr error;
  auto reply = GObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, error.out()));
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(c_text(INVOKE_REPLY_TYPE).c_str()))) {
    reject_with(call->reject.get(), "the command was not answered");
    return;
  }
  gboolean ok = FALSE;
  char const* answer = nullptr;
  g_variant_get(parameters, "(b&s)", &ok, &answer);
  // Both the value and the error text come as JSON.
  JSCContext* context = jsc_value_get_context(call->resolve.get());
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context, answer));
  if (!value) {
    jsc_context_clear_exception(context);
    reject_with(call->reject.get(), "the command's answer is not JSON");
    return;
  }
  if (ok == FALSE) {
    if (!jsc_value_is_string(value.get())) {
      reject_with(call->reject.get(), "the command's error is not text");
      return;
    }
    call_with(call->reject.get(), value.get());
    return;
  }
  call_with(call->resolve.get(), value.get());
}

// The address of the document `frame` shows, read in the extension's own
// script world, where page script cannot redefine what is read.
std::optional<std::string> document_address(WebKitFrame* frame) {
  auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, reading_world));
  if (!context) return std::nullopt;
  auto document = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(context.get(), "document"));
  if (!document || !jsc_value_is_object(document.get())) return std::nullopt;
  auto address = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(document.get(), "URL"));
  if (!address || !jsc_value_is_string(address.get())) return std::nullopt;
  CharPtr value(jsc_value_to_string(address.get()));
  if (value.get() == nullptr) return std::nullopt;
  return std::string(value.get());
}

// The JSON text of the call's arguments: none at all is an empty object;
// what JSON cannot express (a function) is null. Empty when serialising
// threw (a cycle), with the exception's message in `error`. The engine's
// serialiser writes UTF-8 and escapes what UTF-8 cannot hold (a lone
// surrogate becomes "\ud800"), so every character of the page's strings
// arrives; the UTF-8 test only guards the message's string type.
std::optional<std::string> arguments_json(JSCContext* context, JSCValue* arguments, std::string& error) {
  if (arguments == nullptr || jsc_value_is_undefined(arguments)) return std::string("{}");
  CharPtr json(jsc_value_to_json(arguments, 0));
  if (JSCException* thrown = jsc_context_get_exception(context)) {
    char const* message = jsc_exception_get_message(thrown);
    error = std::string("the arguments cannot be sent: ") + (message != nullptr ? message : "not serialisable");
    jsc_context_clear_exception(context);
    return std::nullopt;
  }
  if (json.get() == nullptr) return std::string("null");
  if (g_utf8_validate(json.get(), -1, nullptr) == FALSE) {
    error = "the arguments cannot be sent: not valid text";
    return std::nullopt;
  }
  return std::string(json.get());
}

// The command name as a JSON string. Neither the engine's conversion to a C
// string (which ends at a NUL and at a lone surrogate) nor a GLib string
// (which ends at a NUL) would carry every name whole, and a name cut short
// could pass for another.
std::optional<std::string> name_json(JSCContext* context, JSCValue* name) {
  CharPtr json(jsc_value_to_json(name, 0));
  jsc_context_clear_exception(context);
  if (json.get() == nullptr || g_utf8_validate(json.get(), -1, nullptr) == FALSE) return std::nullopt;
  return std::string(json.get());
}

// window.__varnel.invoke(name, args): a promise of the command's answer.
extern "C" JSCValue* on_invoke(GPtrArray* arguments, gpointer data) {
  auto* site = static_cast<BridgeSite*>(data);
  JSCContext* context = jsc_context_get_current();
  JSCValue* name_value = arguments->len > 0 ? static_cast<JSCValue*>(g_ptr_array_index(arguments, 0)) : nullptr;
  JSCValue* args_value = arguments->len > 1 ? static_cast<JSCValue*>(g_ptr_array_index(arguments, 1)) : nullptr;

  if (name_value == nullptr || !jsc_value_is_string(name_value)) {
    return rejected_promise(context, "the command name must be a string");
  }
  auto const name = name_json(context, name_value);
  if (!name) return rejected_promise(context, "the command name is not valid text");
  std::string error;
  auto const json = arguments_json(context, args_value, error);
  if (!json) return rejected_promise(context, error);

  auto page = strong<WebKitWebPage>(&site->page);
  auto frame = strong<WebKitFrame>(&site->frame);
  if (!page || !frame) return rejected_promise(context, "the page that held this bridge is gone");
  // The bridge answers only for the document the frame shows now: an object
  // kept from an earlier document of the frame is refused.
  auto shown = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context(frame.get()));
  if (shown.get() != context) return rejected_promise(context, "the document that held this bridge is gone");
  auto const address = document_address(frame.get());
  if (!address || g_utf8_validate(address->c_str(), -1, nullptr) == FALSE) {
    return rejected_promise(context, "the calling document has no address");
  }

  auto call = std::make_unique<PendingCall>();
  JSCValue* promise = jsc_value_new_promise(
      context, [](JSCValue* resolve, JSCValue* reject, gpointer pending) {
        auto* waiting = static_cast<PendingCall*>(pending);
        waiting->resolve = GObjectPtr<JSCValue>::ref(resolve);
        waiting->reject = GObjectPtr<JSCValue>::ref(reject);
      },
      call.get());
  GVariant* parameters = g_variant_new(c_text(INVOKE_TYPE).c_str(), name->c_str(), json->c_str(), address->c_str(),
                                       webkit_frame_is_main_frame(frame.get()));
  webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(c_text(INVOKE).c_str(), parameters),
                                       nullptr, on_invoke_reply, call.release());
  return promise;
}

// Makes window.__varnel in a main frame's new window object.
void install_bridge(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
  auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return;
  auto* site = new BridgeSite{};
  g_weak_ref_init(&site->page, page);
  g_weak_ref_init(&site->frame, frame);
  auto invoke = GObjectPtr<JSCValue>::adopt(jsc_value_new_function_variadic(
      context.get(), c_text(BRIDGE_INVOKE).c_str(), G_CALLBACK(on_invoke), site, free_site, JSC_TYPE_VALUE));
  auto bridge = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
  // Neither writable nor configurable: the page cannot replace invoke.
  jsc_value_object_define_property_data(bridge.get(), c_text(BRIDGE_INVOKE).c_str(), JSC_VALUE_PROPERTY_ENUMERABLE,
                                        invoke.get());
  // This runs before any script of the document, so Object.freeze is the
  // engine's own.
  auto freeze = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), "Object.freeze", -1));
  if (freeze && jsc_value_is_function(freeze.get())) {
    auto frozen = GObjectPtr<JSCValue>::adopt(
        jsc_value_function_call(freeze.get(), JSC_TYPE_VALUE, bridge.get(), G_TYPE_NONE));
    (void)frozen;
  }
  auto global = GObjectPtr<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
  jsc_value_object_define_property_data(global.get(), c_text(BRIDGE_OBJECT).c_str(), static_cast<JSCValuePropertyFlags>(0),
                                        bridge.get());
  jsc_context_clear_exception(context.get());
}

extern "C" void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                         gpointer /*data*/) {
  // The bridge belongs to the main frame alone.
  if (webkit_frame_is_main_frame(frame) == FALSE) return;
  install_bridge(world, page, frame);
}

extern "C" void on_page_created(WebKitWebExtension* /*extension*/, WebKitWebPage* page, gpointer /*data*/) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

}  // namespace varnel::shell::gtk::extension

// The engine's entry point into the extension, once per web process.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  using namespace varnel::shell::gtk::extension;
  reading_world = webkit_script_world_new();
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
