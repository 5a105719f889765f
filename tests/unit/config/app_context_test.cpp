// The application context: what it tells the shell holds together (one
// version, one product name, icon files that exist, a policy that confines the
// local pages) and carries the start page, its icon and its grant.

#include "config/app_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/semver.h"

namespace varnel::config {
namespace {

TEST(AppContext, PackageDetailsAgreeWithTheSettings) {
  shell::AppContext const context = create_context(start_page_assets());
  auto const version = parse_semver(context.settings.version);
  ASSERT_TRUE(version.has_value()) << version.error();
  EXPECT_EQ(context.package.version, version.value());
  EXPECT_EQ(context.package.name, context.settings.product_name);
  EXPECT_EQ(context.package.description, context.settings.product_name);
  EXPECT_EQ(context.settings.identifier, APP_IDENTIFIER);
}

TEST(AppContext, ListedIconsAreFilesOfTheRepository) {
  shell::AppContext const context = create_context(start_page_assets());
  ASSERT_FALSE(context.settings.icons.empty());
  for (std::string const& icon : context.settings.icons) {
    SCOPED_TRACE(icon);
    std::filesystem::path const file = std::filesystem::path(VARNEL_SOURCE_DIR) / icon;
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
  }
}

// The policy's directives, each name with its sources in order.
std::map<std::string, std::vector<std::string>> directives(std::string const& policy) {
  std::map<std::string, std::vector<std::string>> parsed;
  std::istringstream each(policy);
  for (std::string directive; std::getline(each, directive, ';');) {
    std::istringstream words(directive);
    std::string name;
    if (!(words >> name)) continue;
    EXPECT_FALSE(parsed.contains(name)) << "directive " << name << " written twice";
    auto& sources = parsed[name];
    for (std::string source; words >> source;) sources.push_back(source);
  }
  return parsed;
}

// The local pages load their own files and scripts only (inline script needs
// a hash), may probe the service over https and may show data: images.
TEST(AppContext, PolicyConfinesTheLocalPages) {
  std::string const csp = create_context(start_page_assets()).settings.csp;
  // The header text itself is fixed: directives in this order, one space
  // between sources, "; " between directives, none after the last.
  EXPECT_EQ(csp,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; "
            "connect-src https: http://127.0.0.1:* http://localhost:*; img-src 'self' data:");
  auto const policy = directives(csp);
  struct Row {
    char const* directive;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  Row const rows[] = {
      {"default-src", {"'self'"}, {"*", "https:", "'unsafe-inline'"}},
      {"script-src", {"'self'"}, {"*", "https:", "'unsafe-inline'", "'unsafe-eval'", "data:"}},
      {"style-src", {"'self'"}, {"*", "https:"}},
      {"connect-src", {"https:"}, {"*"}},
      {"img-src", {"'self'", "data:"}, {"*", "https:"}},
  };
  EXPECT_EQ(policy.size(), std::size(rows));
  for (Row const& row : rows) {
    SCOPED_TRACE(row.directive);
    auto const found = policy.find(row.directive);
    ASSERT_NE(found, policy.end());
    auto const& sources = found->second;
    for (auto const& source : row.present) EXPECT_NE(std::ranges::find(sources, source), sources.end()) << source;
    for (auto const& source : row.absent) EXPECT_EQ(std::ranges::find(sources, source), sources.end()) << source;
  }
}

TEST(AppContext, HoldsTheStartPageIconAndNoticesGrant) {
  shell::AppContext const context = create_context(start_page_assets());
  ASSERT_NE(context.assets, nullptr);
  auto const page = context.assets->find_file("/index.html");
  ASSERT_TRUE(page.has_value());
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(context.access.allowed_commands.count("notices"), 1u);
  EXPECT_EQ(context.access.manifests.count("__app-acl__"), 1u);
}

// The context thread's work; the thread itself (its stack, its name, the
// join) is run's, tested with run in tests/unit/src/startup_test.cpp.
TEST(AppContext, ContextThreadMainHandsBackTheWholeContext) {
  shell::AppContext const made = create_context(start_page_assets());
  shell::AppContext const context = context_thread_main(start_page_assets());
  EXPECT_EQ(context.settings.product_name, made.settings.product_name);
  EXPECT_EQ(context.settings.csp, made.settings.csp);
  EXPECT_EQ(context.package.version, made.package.version);
  ASSERT_NE(context.assets, nullptr);
  EXPECT_EQ(context.assets->file_count(), made.assets->file_count());
  EXPECT_EQ(context.access.allowed_commands.count("notices"), 1u);
}

}  // namespace
}  // namespace varnel::config
