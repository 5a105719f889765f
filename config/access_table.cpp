/*
 * Builds the access table the shell checks calls against. The application's manifest holds two
 * permissions keyed by their identifiers. Each NoticesGrant row becomes one grant entry, and the
 * entries are stored under the notices command. Every built-in pattern is compiled while the table
 * is built, and one that fails aborts the process.
 */
#include "config/access_table.h"

#include <string>
#include <utility>

#include "base/abort.h"

namespace varnel::config {

namespace {

shell::PermissionManifest app_manifest() {
  shell::PermissionManifest manifest;
  shell::Permission allow;
  allow.identifier = "allow-notices";
  allow.allow = {std::string(NOTICES_COMMAND)};
  shell::Permission deny;
  deny.identifier = "deny-notices";
  deny.deny = {std::string(NOTICES_COMMAND)};
  manifest.permissions.emplace(allow.identifier, std::move(allow));
  manifest.permissions.emplace(deny.identifier, std::move(deny));
  return manifest;
}

// Compiles a row's patterns into the entry the shell's check reads.
shell::GrantEntry resolve(GrantRow const& row) {
  // Local is the default context. A remote row replaces it with the compiled URL pattern and keeps
  // the pattern's text beside it.
  shell::GrantContext context = shell::LocalContext{};
  if (row.context == GrantRow::Context::remote) {
    context = shell::RemoteContext{.pattern_text = std::string(row.pattern_text),
                                   .pattern = compile_pattern_or_die(row.pattern_text)};
  }
  // Each entry limits the grant to windows whose label matches the row's one glob. It names no
  // web-view labels and sets no scope.
  return shell::GrantEntry{
      .context = std::move(context),
      .windows = {compile_glob_or_die(row.window_pattern)},
      .webviews = {},
      .scope = std::nullopt,
  };
}

}  // namespace

url::UrlPattern compile_pattern_or_die(std::string_view text) {
  auto pattern = url::UrlPattern::parse(text);
  if (!pattern) {
    // With the two-part abort_with, the line reads "fatal: the built-in URL pattern "…" does not
    // compile: <parser error>".
    abort_with("fatal: the built-in URL pattern \"" + std::string(text) + "\" does not compile", pattern.error());
  }
  return std::move(pattern).value();
}

Glob compile_glob_or_die(std::string_view text) {
  auto glob = Glob::compile(text);
  if (!glob) {
    abort_with("fatal: the built-in label pattern \"" + std::string(text) + "\" does not compile", glob.error());
  }
  return std::move(glob).value();
}

shell::AccessTable notices_access_table() {
  shell::AccessTable table;
  table.manifests.emplace(std::string(APP_MANIFEST_KEY), app_manifest());

  std::vector<shell::GrantEntry> grant;
  // Rows are resolved in array order, so the local entry comes before the remote one.
  for (GrantRow const& row : NoticesGrant) grant.push_back(resolve(row));
  table.allowed_commands.emplace(std::string(NOTICES_COMMAND), std::move(grant));
  table.app_commands_checked = true;
  return table;
}

}  // namespace varnel::config
