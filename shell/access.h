#pragma once
// The access table: which native commands pages may call, and the check the
// command bridge runs for every call before the program's handler sees it.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/glob.h"
#include "base/result.h"
#include "url/url_pattern.h"

namespace varnel::url {
class Url;
}

namespace varnel::shell {

// A named set of permission identifiers.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> scope_allow;  // JSON texts
  std::optional<std::vector<std::string>> scope_deny;   // JSON texts
  std::optional<std::vector<std::string>> platforms;
  std::optional<unsigned> version;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<std::string> global_scope_schema;  // JSON text
};

// Pages the shell serves from its own local origin.
struct LocalContext {};
// Pages whose address matches a URL pattern; keeps the pattern and its text.
struct RemoteContext {
  std::string pattern_text;
  url::UrlPattern pattern;
};
using GrantContext = std::variant<LocalContext, RemoteContext>;

// One resolved grant of a command.
struct GrantEntry {
  GrantContext context;
  std::vector<Glob> windows;
  std::vector<Glob> webviews;
  std::optional<std::string> scope;
};

struct AccessTable {
  std::map<std::string, PermissionManifest> manifests;
  std::map<std::string, std::vector<GrantEntry>> allowed_commands;
  std::map<std::string, std::vector<GrantEntry>> denied_commands;
  bool app_commands_checked = true;
};

// Where a command call comes from, as the engine reports it (never as the page
// claims it).
struct CallOrigin {
  std::string_view window_label;
  std::string_view webview_label;
  url::Url const* frame_url;  // the calling frame's address
  bool is_local;              // the frame is served from the shell's local origin
};

// The refusal of a call of `command` that no grant admits: exactly
// "Command <command> not allowed by ACL".
[[nodiscard]] std::string not_allowed_error(std::string_view command);

// Admits or refuses one call of `command`; the refusal is not_allowed_error.
[[nodiscard]] Outcome<> check_access(
    AccessTable const& table, std::string_view command, CallOrigin const& origin);

}  // namespace varnel::shell
