#include "shell/bridge.h"

#include <cstdint>

#include "base/ascii.h"
#include "shell/access.h"
#include "shell/backend.h"

namespace varnel::shell {

namespace {

// The UTF-16 code unit of the escape "\uXXXX" at `at`, if one stands there.
std::optional<std::uint16_t> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  std::uint16_t unit = 0;
  for (char const c : text.substr(at + 2, 4)) {
    unit = static_cast<std::uint16_t>(unit << 4);
    if (!is_ascii_hex_digit(c)) return std::nullopt;
    unit = static_cast<std::uint16_t>(unit | hex_value(c));
  }
  return unit;
}

bool is_high_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `text` with every escape of a lone surrogate inside a string replaced by
// the escape of U+FFFD; everything else, pairs included, unchanged. Text that
// is not JSON stays as bad as it was, for the reader to refuse.
std::string without_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  std::size_t at = 0;
  while (at < text.size()) {
    char const c = text[at];
    if (c == '"') in_string = !in_string;
    if (!in_string || c != '\\') {
      out += c;
      ++at;
      continue;
    }
    auto const unit = escaped_unit(text, at);
    if (!unit) {
      // Any other escape: the backslash and the character it escapes.
      out.append(text.substr(at, 2));
      at += 2;
      continue;
    }
    if (is_high_surrogate(*unit)) {
      auto const next = escaped_unit(text, at + 6);
      if (next && is_low_surrogate(*next)) {
        out.append(text.substr(at, 12));
        at += 12;
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      out += "\\ufffd";
    } else {
      out.append(text.substr(at, 6));
    }
    at += 6;
  }
  return out;
}

}  // namespace

void dispatch_page_call(AppHandle const& app, PageCall const& call, std::function<void(Responder::Answer)> deliver) {
  Responder responder(std::move(deliver));
  // The bridge exists in main frames only; a call from anywhere else is
  // refused as the access table would refuse it.
  if (!call.main_frame) {
    responder.reject(not_allowed_error(call.command));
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
  // Arguments that cannot be read are refused for what they are; readable
  // ones that are not an object reach the handler, which finds no key in them.
  auto payload = read_engine_json(call.payload_json);
  if (!payload) {
    responder.reject(unreadable_arguments_error(call.command));
    return;
  }
  bool const taken =
      handler(call.command, Invocation{app, WebView(app, call.webview_label), std::move(*payload), responder});
  // A handler that does not take the command leaves the call unanswered.
  if (!taken) responder.reject(command_not_found_error(call.command));
}

std::optional<nlohmann::json> read_engine_json(std::string_view text) {
  // Almost every payload reads as it is; only one the reader refuses is
  // copied with its lone surrogates replaced and read again.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) value = nlohmann::json::parse(without_lone_surrogates(text), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace varnel::shell
