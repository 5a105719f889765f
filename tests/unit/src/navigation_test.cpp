// navigate_main and focus_main_window: the requests they make, in order, from
// the main thread and from others.

#include "src/navigation.h"

#include <gtest/gtest.h>

#include <thread>

#include "main_window_fixture.h"
#include "shell/fake/fake.h"
#include "src/main_window.h"
#include "src/second_instance.h"
#include "tests/support/addresses.h"

namespace varnel {
namespace {

using shell::fake::Operation;

using test::on_service;
using test::WithMainWindow;
using NavigateMain = WithMainWindow;

// Each row clears the fake's log first, so the comparison sees only the one navigate_webview
// request that row's reference produced. The dot-segment row shows "/x/../app" is resolved during
// the join and reaches the same address as "/app".
TEST_F(NavigateMain, JoinsThePathOntoTheServiceOrigin) {
  struct Row {
    char const* name;
    std::string_view reference;
    std::string expected;
  };
  Row const rows[] = {
      {"app", "/app", on_service("/app")},
      {"finish with fragment", "/desktop-finish#c=abc_123&v=xyz-9", on_service("/desktop-finish#c=abc_123&v=xyz-9")},
      {"dot segments resolved", "/x/../app", on_service("/app")},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // The fake's log accumulates across rows, so without this clear the second row would also see
    // the first row's navigation.
    fake.clear_operations();
    navigate_main(handle, row.reference);
    EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"navigate_webview", "main", row.expected}}));
  }
}

TEST_F(NavigateMain, FromAnotherThreadIsPostedToTheEventLoop) {
  std::thread([h = handle] { redirect_to_app(h); }).join();
  // The thread has already been joined, so an empty log here shows the request was queued on the
  // event loop rather than carried out on the calling thread.
  EXPECT_TRUE(fake.operations().empty());
  // Exactly one posted task ran, and running it is what records the navigation to "/app".
  EXPECT_EQ(fake.run_posted(), 1U);
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"navigate_webview", "main", on_service("/app")}}));
}

// Both threads post their own request and nothing merges them, so the same target gives two
// identical entries. Because the entries are equal, the comparison does not depend on which thread
// posted first.
TEST_F(NavigateMain, TwoRedirectThreadsEachSendTheWindowToApp) {
  std::thread a([h = handle] { redirect_to_app(h); });
  std::thread b([h = handle] { redirect_to_app(h); });
  a.join();
  b.join();
  fake.run_posted();
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"navigate_webview", "main", on_service("/app")},
                                                       {"navigate_webview", "main", on_service("/app")}}));
}

TEST_F(NavigateMain, DoesNothingWithoutTheWindowOrWithABadReference) {
  // The unclosed bracket leaves the host unparseable, so this call records nothing even while the
  // window is still open.
  navigate_main(handle, "//[1:2");  // an IPv6 host left open: the join fails
  fake.close_window("main");
  navigate_main(handle, "/app");
  std::thread([h = handle] { navigate_main(h, "/app"); }).join();
  // With main closed, the call from the other thread posts nothing at all, so the missing window
  // is noticed before anything is queued.
  EXPECT_EQ(fake.run_posted(), 0U);
  EXPECT_TRUE(fake.operations().empty());
}

TEST_F(NavigateMain, AnEndedLoopIsQuietlyIgnored) {
  // With the loop ended, posting from another thread must neither throw nor record an operation.
  fake.close_loop();
  std::thread([h = handle] { navigate_main(h, "/app"); }).join();
  EXPECT_TRUE(fake.operations().empty());
}

using FocusMainWindow = WithMainWindow;

TEST_F(FocusMainWindow, RestoresShowsAndFocusesInThatOrder) {
  // Starting minimized gives restore_window something to do; the window ends focused after the
  // three requests.
  fake.set_minimized("main", true);
  focus_main_window(handle);
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"restore_window", "main", ""},
                                                       {"show_window", "main", ""},
                                                       {"focus_window", "main", ""}}));
  EXPECT_TRUE(fake.window("main")->focused);
}

// Restore and show both fail, yet all three requests are still made, so an error in one step never
// skips the later ones.
TEST_F(FocusMainWindow, GoesOnPastEachError) {
  fake.set_failure("restore_window", "no");
  fake.set_failure("show_window", "no");
  focus_main_window(handle);
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"restore_window", "main", ""},
                                                       {"show_window", "main", ""},
                                                       {"focus_window", "main", ""}}));
}

TEST_F(FocusMainWindow, FromAnotherThreadThePostedRequestsRunInOrder) {
  std::thread([h = handle] { focus_main_window(h); }).join();
  EXPECT_TRUE(fake.operations().empty());
  // From another thread each step is posted as its own task (three of them), and they run in the
  // order they were posted.
  EXPECT_EQ(fake.run_posted(), 3U);
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"restore_window", "main", ""},
                                                       {"show_window", "main", ""},
                                                       {"focus_window", "main", ""}}));
}

TEST_F(FocusMainWindow, DoesNothingWithoutTheWindow) {
  // With main closed, not even the restore request is made.
  fake.close_window("main");
  focus_main_window(handle);
  EXPECT_TRUE(fake.operations().empty());
}

}  // namespace
}  // namespace varnel
