// Start-up: the components and their settings, the messages, and a whole run
// on the in-memory back end.

#include "src/lib.h"

#include <gtest/gtest.h>

#include "shell/components.h"
#include "shell/fake/fake.h"

namespace varnel {
namespace {

using shell::fake::Operation;

TEST(Startup, RegistersTheFourComponentsInOrder) {
  shell::AppBuilder builder;
  register_components(builder);
  EXPECT_EQ(builder.plugin_names(),
            (std::vector<std::string>{"single-instance", "window-state", "notification", "opener"}));

  auto const* state = dynamic_cast<shell::WindowStateComponent const*>(builder.plugin("window-state"));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->settings().filename, ".window-state.json");
  EXPECT_EQ(state->settings().state_flags, shell::StateFlags::all);
  EXPECT_TRUE(state->settings().denylist.empty());
  EXPECT_TRUE(state->settings().skip_initial_state.empty());

  auto const* opener = dynamic_cast<shell::OpenerComponent const*>(builder.plugin("opener"));
  ASSERT_NE(opener, nullptr);
  EXPECT_TRUE(opener->settings().link_click_handling);
}

TEST(Startup, SecondInstanceCallbackBringsTheMainWindowForward) {
  shell::AppBuilder builder;
  register_components(builder);
  auto const* single = dynamic_cast<shell::SingleInstanceComponent const*>(builder.plugin("single-instance"));
  ASSERT_NE(single, nullptr);
  auto app = shell::fake::build_app(std::move(builder));
  auto& fake = shell::fake::backend_of(app.handle());
  ASSERT_TRUE(shell::create_window(app.handle(), shell::WindowBuilder("main", shell::AppPage{"index.html"})));
  fake.clear_operations();

  // The later launch's arguments are not used: no navigation, no new window.
  single->callback()(app.handle(), {"/usr/bin/varnel", "https://example.com/"}, "/tmp");
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"restore_window", "main", ""},
                                                       {"show_window", "main", ""},
                                                       {"focus_window", "main", ""}}));
}

TEST(Startup, MessagesAreExact) {
  EXPECT_EQ(START_FAILURE_MESSAGE.size(), 40U);  // "Varnel", a blank, 33 bytes of Japanese
  EXPECT_EQ(THREAD_FAILURE_MESSAGE.size(), 39U);
  EXPECT_EQ(CONTEXT_THREAD_STACK_BYTES, 8U * 1024U * 1024U);
}

TEST(StartupDeathTest, AWholeRunOpensTheWindowAndEndsWithTheLoop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The fake loop runs the setup hook and ends at once; a setup error would abort.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST(StartupDeathTest, ABuildFailureEndsTheProcessWithTheStartFailureMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        shell::fake::set_build_failure("cannot open the display");
        run();
      },
      "^Varnel を起動できませんでした: cannot open the display\n");
}

}  // namespace
}  // namespace varnel
