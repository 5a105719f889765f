// The program's access table: its content, and what the shell's check makes
// of it for pages on and around the service origin.

#include "config/access_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "config/service_origin.h"
#include "config/service_origin_text.h"
#include "url/url.h"

namespace varnel::config {
namespace {

using Part = url::UrlPattern::Part;

TEST(AccessTable, AppManifestHasOnlyTheNoticesPermissions) {
  shell::AccessTable const table = notices_access_table();
  ASSERT_EQ(table.manifests.size(), 1u);
  auto const found = table.manifests.find("__app-acl__");
  ASSERT_NE(found, table.manifests.end());
  shell::PermissionManifest const& manifest = found->second;
  EXPECT_FALSE(manifest.default_set.has_value());
  EXPECT_TRUE(manifest.permission_sets.empty());
  EXPECT_FALSE(manifest.global_scope_schema.has_value());
  ASSERT_EQ(manifest.permissions.size(), 2u);

  struct Row {
    char const* identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
  };
  Row const rows[] = {
      {"allow-notices", {"notices"}, {}},
      {"deny-notices", {}, {"notices"}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.identifier);
    auto const p = manifest.permissions.find(row.identifier);
    ASSERT_NE(p, manifest.permissions.end());
    shell::Permission const& permission = p->second;
    EXPECT_EQ(permission.identifier, row.identifier);
    EXPECT_EQ(permission.allow, row.allow);
    EXPECT_EQ(permission.deny, row.deny);
    EXPECT_FALSE(permission.description.has_value());
    EXPECT_FALSE(permission.scope_allow.has_value());
    EXPECT_FALSE(permission.scope_deny.has_value());
    EXPECT_FALSE(permission.platforms.has_value());
    EXPECT_FALSE(permission.version.has_value());
  }
}

TEST(AccessTable, NoticesGrantIsLocalThenServiceOriginInMainOnly) {
  shell::AccessTable const table = notices_access_table();
  EXPECT_TRUE(table.denied_commands.empty());
  EXPECT_TRUE(table.app_commands_checked);
  ASSERT_EQ(table.allowed_commands.size(), 1u);
  auto const found = table.allowed_commands.find("notices");
  ASSERT_NE(found, table.allowed_commands.end());
  std::vector<shell::GrantEntry> const& grant = found->second;
  ASSERT_EQ(grant.size(), 2u);

  EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(grant[0].context));
  auto const* remote = std::get_if<shell::RemoteContext>(&grant[1].context);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->pattern_text, std::string(SERVICE_ORIGIN_TEXT) + "/*");

  for (shell::GrantEntry const& entry : grant) {
    ASSERT_EQ(entry.windows.size(), 1u);
    EXPECT_EQ(entry.windows[0].pattern(), "main");
    EXPECT_TRUE(entry.webviews.empty());
    EXPECT_FALSE(entry.scope.has_value());
  }

  // The pattern as completed: every address of the service's host at its
  // port, whatever the path, query and fragment.
  url::UrlPattern const& pattern = remote->pattern;
  EXPECT_EQ(pattern.component(Part::Protocol), "https");
  EXPECT_EQ(pattern.component(Part::Hostname), service_origin().hostname());
  EXPECT_EQ(pattern.component(Part::Port), service_origin().port_string());
  EXPECT_EQ(pattern.component(Part::Pathname), "/*");
  EXPECT_EQ(pattern.component(Part::Search), "*");
  EXPECT_EQ(pattern.component(Part::Hash), "*");
}

// The shell's check on the real table, for the built service origin and the
// addresses around it.
TEST(AccessTable, ServiceOriginPassesAndItsSiblingsAreRefused) {
  shell::AccessTable const table = notices_access_table();
  std::string const host = service_origin().hostname();
  std::string const port = service_origin().port_string();
  std::string const host_port = port.empty() ? host : host + ":" + port;
  std::string const other_port = port == "8443" ? "8444" : "8443";

  struct Row {
    std::string name;
    std::string command;
    std::string window;
    std::string page;  // absolute, or a path joined onto the service origin
    bool local;
    bool admitted;
  };
  std::vector<Row> rows = {
      {"start page in main", "notices", "main", "varnel://app.localhost/index.html", true, true},
      {"service page in main", "notices", "main", "/app", false, true},
      {"service page with query and fragment", "notices", "main", "/app?x=1#org=7", false, true},
      {"another origin in main", "notices", "main", "https://design.example/embed", false, false},
      {"command in another case", "Notices", "main", "/app", false, false},
      {"service page in another window", "notices", "other", "/app", false, false},
      {"start page in another window", "notices", "other", "varnel://app.localhost/index.html", true, false},
      {"http", "notices", "main", "http://" + host_port + "/app", false, false},
      {"other port", "notices", "main", "https://" + host + ":" + other_port + "/app", false, false},
      {"suffix domain", "notices", "main", "https://" + host + ".evil.example/", false, false},
      {"credentials naming the host", "notices", "main", "https://" + host_port + "@evil.example/", false, false},
  };
  if (port.empty()) rows.push_back({"explicit :443", "notices", "main", "https://" + host + ":443/app", false, true});
  if (std::holds_alternative<url::Domain>(*service_origin().host())) {
    rows.push_back({"subdomain", "notices", "main", "https://sub." + host_port + "/", false, false});
  }

  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const page = row.page.starts_with("/") ? join_service_origin(row.page) : url::parse_url(row.page);
    ASSERT_TRUE(page.has_value()) << row.page;
    shell::CallOrigin const origin{row.window, row.window, &page.value(), row.local};
    auto const result = shell::check_access(table, row.command, origin);
    if (row.admitted) {
      EXPECT_TRUE(result.has_value()) << result.error();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "Command " + row.command + " not allowed by ACL");
    }
  }
}

TEST(AccessTableDeathTest, BrokenBuiltInPatternEndsTheProcess) {
  EXPECT_DEATH((void)compile_pattern_or_die("https://example.org/:id"),
               "URL pattern \"https://example.org/:id\" does not compile: named groups");
  EXPECT_DEATH((void)compile_glob_or_die("[main"), "label pattern \"\\[main\" does not compile: .*unclosed set");
}

}  // namespace
}  // namespace varnel::config
