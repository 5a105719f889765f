#include "config/app_context.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel::config {
namespace {

TEST(AppContext, CarriesTheFixedSettingsAndPackageDetails) {
  shell::AppContext const context = create_context(start_page_assets());
  EXPECT_EQ(context.settings.product_name, "Varnel");
  EXPECT_EQ(context.settings.version, "1.0.0");
  EXPECT_EQ(context.settings.identifier, APP_IDENTIFIER);
  EXPECT_EQ(context.settings.frontend_folder, "../dist");
  EXPECT_EQ(context.settings.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                              "icons/128x128@2x.png", "icons/icon.icns",
                                                              "icons/icon.ico"}));
  EXPECT_EQ(context.package.name, "Varnel");
  EXPECT_EQ(context.package.version, (shell::SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(context.package.authors, "Tobrix");
  EXPECT_EQ(context.package.description, "Varnel");
  EXPECT_EQ(context.package.package_name, "varnel-desktop");
}

TEST(AppContext, PolicyIsTheExactFiveDirectiveText) {
  std::string const csp = create_context(start_page_assets()).settings.csp;
  EXPECT_EQ(csp.size(), 151u);
  EXPECT_EQ(csp,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; "
            "connect-src https: http://127.0.0.1:* http://localhost:*; img-src 'self' data:");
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
  shell::AppContext const context = context_thread_main(start_page_assets());
  EXPECT_EQ(context.settings.product_name, "Varnel");
  EXPECT_NE(context.assets, nullptr);
  EXPECT_EQ(context.access.allowed_commands.count("notices"), 1u);
}

}  // namespace
}  // namespace varnel::config
