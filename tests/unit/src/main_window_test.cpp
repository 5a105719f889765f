// The main window's settings and the page script's origin text.

#include "src/main_window.h"

#include <gtest/gtest.h>

#include "config/app_context.h"
#include "config/service_origin.h"
#include "shell/components.h"
#include "shell/fake/fake.h"
#include "src/init_script.h"

namespace varnel {
namespace {

// Occurrences are counted without overlap: after a match, the search resumes past its end. For
// example, "aaaa" holds "aa" twice, not three times.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Replacement scans from the left and resumes after each replaced placeholder. In
// "__ORIGIN__ORIGIN__" the first ten bytes are replaced, and the "ORIGIN__" left over no longer
// starts with "__", so it stays.
TEST(PageScript, PlaceholdersReplacedLeftToRightWithoutOverlap) {
  struct Row {
    char const* name;
    std::string_view script;
    std::string_view expected;
  };
  Row const rows[] = {
      {"two places", "a=\"__ORIGIN__\";b=\"__ORIGIN__\"", "a=\"https://o.test\";b=\"https://o.test\""},
      {"adjacent", "__ORIGIN____ORIGIN__", "https://o.testhttps://o.test"},
      {"overlapping spelling taken once from the left", "__ORIGIN__ORIGIN__", "https://o.testORIGIN__"},
      {"none", "plain", "plain"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(make_page_script(row.script, "https://o.test"), row.expected);
  }
}

// The script must name the origin in exactly two places and the version once, as a quoted string.
// After substitution no placeholder may remain, and the origin must appear quoted twice.
TEST(PageScript, InitScriptHoldsTheOriginTwiceAndTheVersion) {
  EXPECT_EQ(count(INIT_SCRIPT, "__ORIGIN__"), 2U);
  EXPECT_EQ(count(INIT_SCRIPT, "\"" + std::string(config::APP_VERSION) + "\""), 1U);
  auto const script = make_page_script(INIT_SCRIPT, config::service_origin_text());
  EXPECT_EQ(count(script, "__ORIGIN__"), 0U);
  EXPECT_EQ(count(script, "\"" + config::service_origin_text() + "\""), 2U);
}

// This uses a fresh app instead of the fixture, so the window's recorded settings are those of its
// creation.
TEST(MainWindow, CreatedWithEverySetting) {
  shell::App app = shell::fake::build_app();
  auto& fake = shell::fake::backend_of(app.handle());
  ASSERT_TRUE(setup_main_window(app));

  auto const window = fake.window("main");
  ASSERT_TRUE(window.has_value());
  auto const& s = window->settings;
  EXPECT_EQ(s.label, "main");
  ASSERT_TRUE(std::holds_alternative<shell::AppPage>(s.content));
  EXPECT_EQ(std::get<shell::AppPage>(s.content).path, "index.html");
  EXPECT_EQ(s.title, "Varnel");
  EXPECT_EQ(s.inner_size, (shell::LogicalSize{1280, 840}));
  EXPECT_EQ(s.min_inner_size, (shell::LogicalSize{420, 560}));
  // The window gets exactly one initialization script: INIT_SCRIPT with the service origin filled
  // in.
  EXPECT_EQ(s.initialization_scripts,
            (std::vector<std::string>{make_page_script(INIT_SCRIPT, config::service_origin_text())}));
  EXPECT_EQ(s.drag_drop, shell::DragDrop::page_only);
  EXPECT_TRUE(s.navigation_hook);
  // The download hook must be present and must hold a callable, not just an empty slot.
  EXPECT_TRUE(s.download_hook && *s.download_hook);
}

// A failure is injected into window creation. Setup must return the backend's message unchanged
// and leave no "main" window behind.
TEST(MainWindow, CreationFailureIsTheSetupHooksError) {
  shell::App app = shell::fake::build_app();
  shell::fake::backend_of(app.handle()).set_failure("create_window", "the web view did not start");
  auto result = setup_main_window(app);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the web view did not start");
  EXPECT_FALSE(shell::window_by_label(app.handle(), "main"));
}

}  // namespace
}  // namespace varnel
