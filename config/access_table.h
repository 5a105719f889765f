#pragma once
// The program's access table: which native commands its pages may call. One
// command is granted, `notices`, to the start page and to service pages in
// window "main"; every other call is refused by the shell.

#include <array>
#include <cstdint>
#include <string_view>

#include "base/glob.h"
#include "config/service_origin_text.h"
#include "shell/access.h"
#include "url/url_pattern.h"

namespace varnel::config {

// The key of the application's own permission manifest.
inline constexpr std::string_view APP_MANIFEST_KEY = "__app-acl__";
// The one command pages may call.
inline constexpr std::string_view NOTICES_COMMAND = "notices";
// The label pattern of the window the grant is limited to.
inline constexpr std::string_view NOTICES_WINDOW_PATTERN = "main";

// One entry of a grant as written, before its patterns are compiled.
struct GrantRow {
  enum class Context : std::uint8_t { local, remote };
  Context context;
  std::string_view pattern_text;    // the URL pattern of a remote context; empty for local
  std::string_view window_pattern;  // the glob the calling window's label must match
};

// The notices grant, in order: the shell's local pages (the start page), then
// the service's pages (NOTICES_GRANT_PATTERN_TEXT: the service origin's text
// and "/*"), each in window "main" only.
inline constexpr std::array<GrantRow, 2> NoticesGrant = {{
    {GrantRow::Context::local, {}, NOTICES_WINDOW_PATTERN},
    {GrantRow::Context::remote, NOTICES_GRANT_PATTERN_TEXT, NOTICES_WINDOW_PATTERN},
}};

// Builds the table: the application's manifest (permissions "allow-notices"
// and "deny-notices"), NoticesGrant resolved (its patterns compiled) under
// "notices", no denials, and the application's commands checked. The shell
// components' manifests are left out: nothing here reads them and none of
// their permissions is granted. A built-in pattern that does not compile ends
// the process with its message.
shell::AccessTable notices_access_table();

// Compiles a built-in URL pattern, or ends the process (abort, with the
// failure on the standard error stream): such a failure is a broken invariant.
url::UrlPattern compile_pattern_or_die(std::string_view text);
// The same for a built-in label glob.
Glob compile_glob_or_die(std::string_view text);

}  // namespace varnel::config
