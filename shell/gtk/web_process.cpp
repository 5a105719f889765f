#include "shell/gtk/web_process.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "shell/bridge.h"
#include "shell/gtk/extension/protocol.h"

namespace varnel::shell::gtk {

namespace {

namespace protocol = extension;

std::string c_text(std::string_view view) { return std::string(view); }

bool has_type(GVariant* parameters, std::string_view type) {
  return parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(c_text(type).c_str())) != FALSE;
}

// A refused navigation's first request ends here: it fails, and the view's
// load-failed handler keeps the failure off the screen.
extern "C" void on_refused_request(WebKitURISchemeRequest* request, gpointer /*data*/) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "navigation refused");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Runs the window's navigation hook for its effects; the navigation is
// already stopped.
void run_hook_for_effects(NativeWindow* window, char const* address) {
  if (!window->navigation_hook || address == nullptr) return;
  auto target = url::parse_url(address);
  if (!target) return;  // a target that does not parse passes no hook
  (void)window->navigation_hook(*target);
}

// The main frame's load failed (frames report none here).
extern "C" gboolean on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* failing_uri,
                                   GError* error, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  std::string_view const address = failing_uri != nullptr ? failing_uri : "";
  // A navigation the extension refused: the page stays, with no error page.
  std::string const refused_prefix = std::string(protocol::REFUSED_SCHEME) + ":";
  if (address.starts_with(refused_prefix)) return TRUE;
  // An address the engine cannot show (a scheme it has no handler for) whose
  // request the extension did not refuse: the hook decides it now, and the
  // page stays whatever it decides.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) != FALSE) {
    run_hook_for_effects(window, failing_uri);
    return TRUE;
  }
  return FALSE;  // the engine's own handling
}

// Sends one answer of the command bridge back to the extension: the value,
// or the error text as a JSON string (it may hold any character of the name
// the page sent, NUL included). Text that is not UTF-8 is written with
// U+FFFD in its place.
void send_reply(WebKitUserMessage* message, Responder::Answer const& answer) {
  bool const ok = answer.index() == 0;
  nlohmann::json const value = ok ? std::get<0>(answer) : nlohmann::json(std::get<1>(answer));
  std::string const text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  GVariant* parameters = g_variant_new(c_text(protocol::INVOKE_REPLY_TYPE).c_str(), ok ? TRUE : FALSE, text.c_str());
  webkit_user_message_send_reply(message, webkit_user_message_new(c_text(protocol::INVOKE).c_str(), parameters));
}

void answer_invoke(NativeWindow* window, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  auto const malformed = [message] {
    send_reply(message, Responder::Answer(std::in_place_index<1>, "malformed command call"));
  };
  if (!has_type(parameters, protocol::INVOKE_TYPE)) return malformed();
  char const* command_json = nullptr;
  char const* payload = nullptr;
  char const* frame_address = nullptr;
  gboolean main_frame = FALSE;
  g_variant_get(parameters, "(&s&s&sb)", &command_json, &payload, &frame_address, &main_frame);
  auto const command = read_engine_json(command_json);
  if (!command || !command->is_string()) return malformed();
  PageCall const call{window->label, window->label, command->get<std::string>(), payload, frame_address,
                      main_frame != FALSE};

  AppHandle app = window->backend->handle();
  // The answer may come from another thread; the engine is told on the main
  // thread. The message is kept until then.
  auto deliver = [app, kept = GObjectPtr<WebKitUserMessage>::ref(message)](Responder::Answer answer) {
    Backend& backend = app.backend();
    if (backend.on_main_thread()) {
      send_reply(kept.get(), answer);
      return;
    }
    (void)backend.post([kept, answer = std::move(answer)]() { send_reply(kept.get(), answer); });
  };
  dispatch_page_call(app, call, std::move(deliver));
}

extern "C" gboolean on_user_message(WebKitWebView* /*view*/, WebKitUserMessage* message, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  std::string_view const name = webkit_user_message_get_name(message);
  if (name == protocol::NAVIGATION_REFUSED) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (has_type(parameters, protocol::NAVIGATION_REFUSED_TYPE)) {
      char const* target = nullptr;
      g_variant_get(parameters, "(&s)", &target);
      run_hook_for_effects(window, target);
    }
    return TRUE;
  }
  if (name == protocol::INVOKE) {
    answer_invoke(window, message);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

Outcome<> attach_web_extension(WebKitWebContext* context) {
  std::error_code error;
  auto const executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Err{"cannot find the program's own location: " + error.message()};
  auto const program_folder = executable.parent_path();
  // Beside the executable in the build folder; in an installation, the
  // private folder the install rules put it in, named relative to the
  // executable's folder so an installation moved elsewhere finds it too.
  std::vector<std::filesystem::path> folders{program_folder / protocol::DIRECTORY_NAME};
#ifdef VARNEL_INSTALLED_EXTENSION_FOLDER
  folders.push_back((program_folder / VARNEL_INSTALLED_EXTENSION_FOLDER).lexically_normal());
#endif
  auto const found = std::find_if(folders.begin(), folders.end(), [&](std::filesystem::path const& folder) {
    return std::filesystem::is_regular_file(folder / protocol::FILE_NAME, error);
  });
  if (found == folders.end()) {
    std::string places;
    for (auto const& folder : folders) places += (places.empty() ? "" : " and ") + (folder / protocol::FILE_NAME).string();
    return Err{"the web-process extension is missing: looked for " + places};
  }
  auto const& folder = *found;
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_register_uri_scheme(context, c_text(protocol::REFUSED_SCHEME).c_str(), on_refused_request,
                                         nullptr, nullptr);
  return Ok{};
}

void connect_web_process(NativeWindow* window) {
  g_signal_connect(window->web_view, "user-message-received", G_CALLBACK(on_user_message), window);
  g_signal_connect(window->web_view, "load-failed", G_CALLBACK(on_load_failed), window);
}

}  // namespace varnel::shell::gtk
