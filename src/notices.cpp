// The command handler for pages and the `notices` command.

#include "src/notices.h"

#include <limits>
#include <optional>
#include <utility>

#include "base/result.h"
#include "config/app_context.h"
#include "config/service_origin.h"
#include "src/main_window.h"

namespace varnel {

namespace {

using nlohmann::json;

// The value under `key`, or null when the payload is not an object or lacks
// the key (matched exactly, case included).
json const* find_key(json const& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

std::string bad_argument(std::string_view key, json const* value, std::string_view expected) {
  return shell::invalid_argument_error(NOTICES_COMMAND, key, value == nullptr ? "missing" : expected);
}

// `count`: a JSON number written as an integer (no fraction, no exponent —
// the parser keeps those as floating-point numbers) from 0 to 4294967295.
Outcome<std::uint32_t> read_count(json const& payload) {
  constexpr std::string_view key = "count";
  constexpr std::string_view expected = "expected an integer from 0 to 4294967295";
  json const* value = find_key(payload, key);
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  if (value != nullptr && value->is_number_unsigned()) {
    auto const n = value->get<std::uint64_t>();
    if (n <= max) return static_cast<std::uint32_t>(n);
  } else if (value != nullptr && value->is_number_integer()) {
    auto const n = value->get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint32_t>(n);
  }
  return Err{bad_argument(key, value, expected)};
}

// `fresh` and `ja`: the JSON literals true and false only.
Outcome<bool> read_flag(json const& payload, std::string_view key) {
  json const* value = find_key(payload, key);
  if (value != nullptr && value->is_boolean()) return value->get<bool>();
  return Err{bad_argument(key, value, "expected true or false")};
}

// Reads count, fresh and ja in that order; the first bad one is the error and
// the later ones are not read.
Outcome<NoticesArgs> read_notices_args(json const& payload) {
  auto count = read_count(payload);
  if (!count) return Err{count.error()};
  auto fresh = read_flag(payload, "fresh");
  if (!fresh) return Err{fresh.error()};
  auto ja = read_flag(payload, "ja");
  if (!ja) return Err{ja.error()};
  return NoticesArgs{*count, *fresh, *ja};
}

// Steps 1-6 of the command: every outcome ends in the same null answer, so
// nothing here reports back.
void apply_notices(shell::AppHandle const& app, shell::WebView const& webview, NoticesArgs const& args) {
  // 1. The calling web view's current address.
  auto address = shell::webview_url(webview);
  if (!address) return;
  // 2. Only pages of the service origin have any effect.
  if (!config::is_service_origin(*address)) return;
  // 3. The main window.
  auto window = shell::window_by_label(app, MAIN_WINDOW);
  if (!window) return;
  // 4. The badge: the count, or cleared for 0. The outcome does not matter.
  (void)shell::set_window_badge(*window, args.count > 0 ? std::optional<std::uint32_t>(args.count) : std::nullopt);
  // 5. A notification only for a risen count while the window is not
  //    focused; a failed focus query counts as not focused.
  if (!args.fresh) return;
  auto focused = shell::window_has_focus(*window);
  if (focused && *focused) return;
  // 6. Title and body only; everything else is the component's default.
  shell::Notification notification;
  notification.title(std::string(config::PRODUCT_NAME)).body(notices_body(args.count, args.ja));
  (void)shell::show_notification(app, notification);
}

}  // namespace

std::string notices_body(std::uint32_t count, bool ja) {
  std::string const digits = std::to_string(count);
  if (ja) return "新しいお知らせがあります(未読 " + digits + " 件)";
  return "You have new notifications (" + digits + " unread)";
}

bool dispatch_command(std::string_view name, shell::Invocation invocation) {
  if (name != NOTICES_COMMAND) return false;
  // The arguments come first, whatever page calls.
  auto args = read_notices_args(invocation.payload);
  if (!args) {
    invocation.responder.reject(args.error());
    return true;
  }
  apply_notices(invocation.app, invocation.webview, *args);
  // 7. Every call with valid arguments is answered with null.
  invocation.responder.resolve(nullptr);
  return true;
}

}  // namespace varnel
