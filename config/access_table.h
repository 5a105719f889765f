#pragma once
// The program's access table: which native commands its pages may call. One
// command is granted, `notices`, to the start page and to service pages in
// window "main"; every other call is refused by the shell.

#include <string_view>

#include "shell/access.h"
#include "url/glob.h"
#include "url/url_pattern.h"

namespace varnel::config {

// The key of the application's own permission manifest.
inline constexpr std::string_view APP_MANIFEST_KEY = "__app-acl__";
// The one command pages may call.
inline constexpr std::string_view NOTICES_COMMAND = "notices";
// The label pattern of the window the grant is limited to.
inline constexpr std::string_view NOTICES_WINDOW_PATTERN = "main";

// Builds the table: the application's manifest (permissions "allow-notices"
// and "deny-notices"), the notices grant (local pages, then pages matching
// NOTICES_GRANT_PATTERN_TEXT, both in window "main"), no denials, and the
// application's commands checked. The shell components' manifests are left
// out: nothing here reads them and none of their permissions is granted. A
// built-in pattern that does not compile ends the process with its message.
shell::AccessTable notices_access_table();

// Compiles a built-in URL pattern, or ends the process (abort, with the
// failure on the standard error stream): such a failure is a broken invariant.
url::UrlPattern compile_pattern_or_die(std::string_view text);
// The same for a built-in label glob.
url::Glob compile_glob_or_die(std::string_view text);

}  // namespace varnel::config
