// Start-up: the components and their settings, the context thread, the
// failure messages, and a whole run on the in-memory back end.

#include "src/lib.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>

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

// The stack size and name of the calling thread, as the system reports them.
std::string own_stack_and_name() {
  pthread_attr_t attr;
  std::size_t stack = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return "stack " + std::to_string(stack) + ", name " + name;
}

TEST(StartupDeathTest, TheContextIsBuiltOnANamedEightMebibyteThreadJoinedBeforeTheBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The real spawner with what run asks of it; the work reports, from inside
  // the thread, what the system made, and when the context is done. The
  // build then fails, so its message shows where the build came in the order.
  ContextThreadSpawner const watched = [](platform::ThreadOptions options, std::function<shell::AppContext()> work) {
    return platform::spawn_thread(std::move(options), [work = std::move(work)] {
      std::fprintf(stderr, "context thread: %s\n", own_stack_and_name().c_str());
      shell::AppContext context = work();
      std::fprintf(stderr, "context built\n");
      return context;
    });
  };
  EXPECT_EXIT(
      {
        shell::fake::set_build_failure("after the context");
        run(watched);
      },
      ::testing::KilledBySignal(SIGABRT),
      "^context thread: stack 8388608, name varnel-context\n"
      "context built\n"
      "Varnel を起動できませんでした: after the context\n$");
}

TEST(StartupDeathTest, AContextThreadThatCannotStartEndsTheProcessWithTheSystemError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The real spawner, asked for a stack the system refuses (below its
  // minimum): the system's own error text follows the message.
  ContextThreadSpawner const refused = [](platform::ThreadOptions options, std::function<shell::AppContext()> work) {
    options.stack_bytes = 1;
    return platform::spawn_thread(std::move(options), std::move(work));
  };
  EXPECT_EXIT(run(refused), ::testing::KilledBySignal(SIGABRT),
              "^unable to create thread with 8MiB stack: Invalid argument \\(os error 22\\)\n$");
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
