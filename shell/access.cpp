#include "shell/access.h"

#include "url/url.h"

namespace varnel::shell {

namespace {

// Commands of the shell's components carry this prefix; every other command
// is one of the application's own.
constexpr std::string_view COMPONENT_COMMAND_PREFIX = "plugin:";

// Whether the grant's context describes the calling page: a local context
// fits pages served from the shell's local origin, a remote context fits
// other pages whose address matches its pattern.
bool context_fits(GrantContext const& context, CallOrigin const& origin) {
  if (std::holds_alternative<LocalContext>(context)) return origin.is_local;
  if (origin.is_local || origin.frame_url == nullptr) return false;
  return std::get<RemoteContext>(context).pattern.test(*origin.frame_url);
}

bool any_matches(std::vector<Glob> const& globs, std::string_view label) {
  for (Glob const& glob : globs) {
    if (glob.matches(label)) return true;
  }
  return false;
}

std::vector<GrantEntry> const* entries_for(std::map<std::string, std::vector<GrantEntry>> const& commands,
                                           std::string_view command) {
  // Exact, case-sensitive lookup.
  auto const found = commands.find(std::string(command));
  return found == commands.end() ? nullptr : &found->second;
}

}  // namespace

std::string not_allowed_error(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

Outcome<> check_access(AccessTable const& table, std::string_view command, CallOrigin const& origin) {
  // The application's own commands from local pages skip the table when
  // the application declared no permissions for them.
  bool const is_component_command = command.starts_with(COMPONENT_COMMAND_PREFIX);
  if (!is_component_command && !table.app_commands_checked && origin.is_local) return Ok{};

  auto const refusal = [&] { return Err{not_allowed_error(command)}; };

  // A denial whose context fits refuses the call, whatever the window.
  if (auto const* denied = entries_for(table.denied_commands, command)) {
    for (GrantEntry const& entry : *denied) {
      if (context_fits(entry.context, origin)) return refusal();
    }
  }

  // A grant admits the call when its context fits and the calling web view
  // or window matches one of its label patterns.
  if (auto const* allowed = entries_for(table.allowed_commands, command)) {
    for (GrantEntry const& entry : *allowed) {
      if (!context_fits(entry.context, origin)) continue;
      if (any_matches(entry.webviews, origin.webview_label) || any_matches(entry.windows, origin.window_label)) {
        return Ok{};
      }
    }
  }

  // Anything else is refused before the program sees it.
  return refusal();
}

}  // namespace varnel::shell
