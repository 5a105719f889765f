// The shell's shared behaviour, on the in-memory back end: requests between
// threads, the checks before desktop services, answers to commands, and the
// build order.

#include "shell/shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/components.h"
#include "shell/fake/fake.h"

namespace varnel::shell {
namespace {

using fake::Operation;

url::Url parse(std::string_view text) { return url::parse_url(text).value(); }

// An application on the fake back end with one window, "main".
struct ShellFixture : ::testing::Test {
  // The members are initialised in declaration order, so the app must come before the handle taken
  // from it, and the handle before the back end reached through it.
  App app = fake::build_app();
  AppHandle handle = app.handle();
  fake::FakeBackend& fake = fake::backend_of(handle);

  void SetUp() override {
    // Every test starts with the window "main" already made; if the fake refuses it, ASSERT_TRUE
    // stops the test here.
    ASSERT_TRUE(create_window(handle, WindowBuilder("main", AppPage{"index.html"})));
    // Clearing the log after the window is made means each test compares only the operations its
    // own requests cause.
    fake.clear_operations();
  }
};

using Requests = ShellFixture;

// On the main thread a request runs at once, so the fake's failure comes back as focus_window's
// own error. restore_window is unaffected, both calls are logged in order, and nothing is queued.
TEST_F(Requests, OnTheMainThreadRunAtOnceAndReturnTheBackEndsAnswer) {
  auto window = window_by_label(handle, "main").value();
  fake.set_failure("focus_window", "refused by the window manager");
  EXPECT_TRUE(restore_window(window));
  auto focused = focus_window(window);
  ASSERT_FALSE(focused);
  EXPECT_EQ(focused.error(), "refused by the window manager");
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"restore_window", "main", ""}, {"focus_window", "main", ""}}));
  EXPECT_EQ(fake.posted_count(), 0U);
}

TEST_F(Requests, FromAnotherThreadArePostedAndRunInTheOrderMade) {
  auto window = window_by_label(handle, "main").value();
  // Only show_window is set to fail, so the test can show that a posted request reports success to
  // its caller whatever the back end later answers.
  fake.set_failure("show_window", "fails later");
  // Only the worker thread writes this, and it is read after join, which orders the writes before
  // the reads without a lock.
  std::vector<bool> taken;
  std::thread([&] {
    taken.push_back(restore_window(window).has_value());
    taken.push_back(show_window(window).has_value());  // taken: its failure comes later
    taken.push_back(focus_window(window).has_value());
    taken.push_back(set_window_badge(window, 7U).has_value());
    taken.push_back(navigate_webview(window.webview(), parse("https://example.com/x")).has_value());
  }).join();
  EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, true}));
  EXPECT_TRUE(fake.operations().empty());

  // run_posted returns how many queued requests it ran, one per call made on the worker. The log
  // lists them in the order made, with the badge count and the address as each operation's detail.
  EXPECT_EQ(fake.run_posted(), 5U);
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"restore_window", "main", ""},
                                                       {"show_window", "main", ""},
                                                       {"focus_window", "main", ""},
                                                       {"set_window_badge", "main", "7"},
                                                       {"navigate_webview", "main", "https://example.com/x"}}));
}

TEST_F(Requests, AfterTheLoopHasEndedAreRefused) {
  auto window = window_by_label(handle, "main").value();
  // After close_loop the back end takes no more posted work, so a request from another thread gets
  // an error instead of being queued.
  fake.close_loop();
  // Starts as success, so the assertion below passes only if the thread stored an error.
  Outcome<> result = Ok{};
  std::thread([&] { result = show_window(window); }).join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the event loop no longer takes requests");
  EXPECT_EQ(fake.run_posted(), 0U);
}

TEST_F(Requests, QueriesFromAnotherThreadWaitForTheMainThreadsAnswer) {
  auto window = window_by_label(handle, "main").value();
  fake.set_focus("main", true);
  fake.set_webview_url("main", parse("https://example.com/app"));
  std::atomic<bool> done = false;
  Outcome<bool> focus = false;
  // Starts as an error, so success below shows that webview_url stored its answer.
  Outcome<url::Url> address = Err{std::string("unset")};
  std::thread asker([&] {
    focus = window_has_focus(window);
    address = webview_url(window.webview());
    done = true;
  });
  // This thread stands in for the main loop. Each query on the worker waits for its answer, so
  // without running the posted work here the worker would never finish and join would not return.
  while (!done) {
    fake.run_posted();
    std::this_thread::yield();
  }
  asker.join();
  ASSERT_TRUE(focus);
  EXPECT_TRUE(*focus);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->href(), "https://example.com/app");
}

TEST_F(Requests, WindowsAreFoundByLabelWhileTheyExist) {
  EXPECT_FALSE(window_by_label(handle, "other"));
  auto made = create_window(handle, WindowBuilder("other", AppPage{"index.html"}));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->window.label(), "other");
  EXPECT_TRUE(window_by_label(handle, "other"));
  // Closing the window in the fake removes it from lookup by label, while made->window still holds
  // the label.
  fake.close_window("other");
  EXPECT_FALSE(window_by_label(handle, "other"));
  // A request through an old handle then fails, naming the window.
  auto shown = show_window(made->window);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "no window labelled \"other\"");
}

TEST_F(Requests, ALabelInUseIsNotCreatedAgain) {
  auto again = create_window(handle, WindowBuilder("main", AppPage{"other.html"}));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a window labelled \"main\" already exists");
  // The refused second creation leaves the first window's content, index.html, in place.
  EXPECT_EQ(std::get<AppPage>(fake.window("main")->settings.content).path, "index.html");
}

using DesktopServices = ShellFixture;

TEST_F(DesktopServices, OpenInBrowserHandsOnWebMailAndPhoneAddresses) {
  // Web, mail and phone addresses pass, and each reaches the back end as the operation's first
  // field, exactly as given.
  for (auto address : {"https://example.com/a?b#c", "http://example.com/", "mailto:a@example.com", "tel:+8112345"}) {
    SCOPED_TRACE(address);
    fake.clear_operations();
    EXPECT_TRUE(open_in_browser(handle, address));
    EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"open_in_browser", address, ""}}));
  }
}

TEST_F(DesktopServices, OpenInBrowserRefusesFileAndCustomProtocolAddresses) {
  struct Row {
    char const* name;
    std::string_view address;
    std::string_view error;
  };
  Row const rows[] = {
      {"local file", "file:///etc/passwd", "refused to open an address of scheme \"file\""},
      {"custom protocol handler", "steam://run/1", "refused to open an address of scheme \"steam\""},
      {"script address", "javascript:alert(1)", "refused to open an address of scheme \"javascript\""},
      {"not an address", "no scheme here", "not an address: no scheme here"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    auto opened = open_in_browser(handle, row.address);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), row.error);
  }
  EXPECT_TRUE(fake.operations().empty());
}

TEST(DesktopServicesWithoutComponents, AreRefused) {
  // An empty AppBuilder registers no components, unlike the fixture's build, so each desktop
  // service fails and names the component it needs.
  App app = fake::build_app(AppBuilder());
  auto& fake = fake::backend_of(app.handle());
  fake.clear_operations();
  EXPECT_EQ(open_in_browser(app.handle(), "https://example.com/").error(), "the opener component is not registered");
  EXPECT_EQ(reveal_in_file_manager(app.handle(), "/").error(), "the opener component is not registered");
  EXPECT_EQ(show_notification(app.handle(), Notification().title("t").body("b")).error(),
            "the notification component is not registered");
  EXPECT_TRUE(fake.operations().empty());
}

TEST_F(DesktopServices, NotificationCarriesTitleAndBody) {
  EXPECT_TRUE(show_notification(handle, Notification().title("Varnel").body("You have new notifications (3 unread)")));
  EXPECT_EQ(fake.operations(),
            (std::vector<Operation>{{"show_notification", "Varnel", "You have new notifications (3 unread)"}}));
}

TEST_F(DesktopServices, RevealNeedsAFileThatExists) {
  auto const folder = std::filesystem::temp_directory_path() / ("varnel-shell-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto const file = folder / "report.pdf";
  std::ofstream(file) << "x";

  EXPECT_TRUE(reveal_in_file_manager(handle, file));
  auto missing = reveal_in_file_manager(handle, folder / "missing.pdf");
  ASSERT_FALSE(missing);
  // The error is the path as given followed by " does not exist", and only the existing file
  // reaches the back end.
  EXPECT_EQ(missing.error(), (folder / "missing.pdf").string() + " does not exist");
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"reveal_in_file_manager", file.string(), ""}}));
  std::filesystem::remove_all(folder);
}

TEST(Responder, AnswersOnceAndRejectsWhenDroppedUnanswered) {
  std::vector<Responder::Answer> answers;
  {
    // The resolve is the answer delivered; the later reject adds nothing, since the total below is
    // two.
    Responder r([&](Responder::Answer a) { answers.push_back(std::move(a)); });
    r.resolve(nullptr);
    r.reject("too late");
  }
  {
    Responder r([&](Responder::Answer a) { answers.push_back(std::move(a)); });
    // Two copies go away, yet only one rejection is recorded.
    Responder copy = r;  // the last copy going away counts
  }
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(std::get<0>(answers[0]), nlohmann::json(nullptr));
  EXPECT_EQ(std::get<1>(answers[1]), "the command was not answered");
}

TEST(Responder, ErrorTextsNameKeyAndCommand) {
  EXPECT_EQ(invalid_argument_error("notices", "count", "expected an integer from 0 to 4294967295"),
            "invalid argument `count` of command `notices`: expected an integer from 0 to 4294967295");
  EXPECT_EQ(command_not_found_error("notify"), "command `notify` not found");
}

// A component that notes when it starts, and can fail.
class NotingComponent final : public Component {
 public:
  // log is held by reference, so it must outlive the component; each test declares it before the
  // builder.
  NotingComponent(std::string name, std::vector<std::string>& log, bool fails = false)
      : name_(std::move(name)), log_(log), fails_(fails) {}
  std::string_view name() const override { return name_; }
  // The " (window!)" suffix appears only if "main" exists when the component starts, so a plain
  // log shows that components start before any window.
  Outcome<> start(AppHandle const& app) override {
    // Started during the build, before any window exists.
    log_.push_back(name_ + (window_by_label(app, "main") ? " (window!)" : ""));
    if (fails_) return Err{std::string("no session bus")};
    return Ok{};
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool fails_;
};

TEST(Build, StartsComponentsInRegistrationOrder) {
  std::vector<std::string> log;
  AppBuilder builder;
  builder.add_plugin(std::make_unique<NotingComponent>("b", log))
      .add_plugin(std::make_unique<NotingComponent>("a", log))
      .add_plugin(std::make_unique<NotingComponent>("c", log));
  // plugin_names keeps registration order, b, a, c, rather than sorting, and the starts below
  // follow that order.
  EXPECT_EQ(builder.plugin_names(), (std::vector<std::string>{"b", "a", "c"}));
  auto app = std::move(builder).build({}, {}, {});
  ASSERT_TRUE(app);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
}

TEST(Build, AFailingComponentFailsTheBuildAndLaterOnesDoNotStart) {
  std::vector<std::string> log;
  AppBuilder builder;
  builder.add_plugin(std::make_unique<NotingComponent>("first", log, true))
      .add_plugin(std::make_unique<NotingComponent>("second", log));
  auto app = std::move(builder).build({}, {}, {});
  ASSERT_FALSE(app);
  // The message is "the ", then the component's name ("first"), then " component failed to start:
  // " and the reason. "second" never logs, so the build stops at the first failure.
  EXPECT_EQ(app.error(), "the first component failed to start: no session bus");
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(Build, TwoComponentsOfOneNameFailTheBuild) {
  std::vector<std::string> log;
  AppBuilder builder;
  // Both calls give a component named "opener", and the build refuses the duplicate.
  builder.add_plugin(opener_component()).add_plugin(opener_component());
  auto app = std::move(builder).build({}, {}, {});
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "a component named \"opener\" is registered twice");
}

TEST(Build, AnEventLoopThatCannotStartFailsTheBuild) {
  // The build failure is process-wide state in the fake. It is reset right after the build, before
  // any assertion can end the test and leave it set for later tests.
  fake::set_build_failure("cannot open the display");
  auto app = AppBuilder().build({}, {}, {});
  fake::set_build_failure(std::nullopt);
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "cannot open the display");
}

// Counts the set-up call the shell makes before the setup hook.
class CountingAssets final : public EmbeddedAssets {
 public:
  // setups_ refers to the test's counter, which must outlive the assets; the other overrides
  // describe an empty asset set.
  explicit CountingAssets(int& setups) : setups_(setups) {}
  void on_setup() override { ++setups_; }
  std::optional<std::vector<std::uint8_t>> find_file(std::string_view) const override { return std::nullopt; }
  std::size_t file_count() const override { return 0; }
  void each_file(std::function<void(std::string_view, std::span<std::uint8_t const>)> const&) const override {}
  CspHashes page_csp_hashes(std::string_view) const override { return {}; }

 private:
  int& setups_;
};

TEST(Build, AssetsAreSetUpOnceBeforeTheSetupHook) {
  int setups = 0;
  int setups_seen_by_hook = -1;
  AppContext context;
  context.assets = std::make_unique<CountingAssets>(setups);
  auto app = AppBuilder().build(std::move(context), {}, [&](App&) -> Outcome<> {
    setups_seen_by_hook = setups;
    return Ok{};
  });
  ASSERT_TRUE(app);
  // on_setup has already run once during build, before the hook is called.
  EXPECT_EQ(setups, 1);
  app->run_setup_hook();
  // The hook saw 1, so set-up happened before the hook and was not repeated.
  EXPECT_EQ(setups_seen_by_hook, 1);
}

TEST(BuildDeathTest, ASetupHookErrorEndsTheProcessWithTheShellsMessage) {
  // The threadsafe style runs the death statement in a fresh run of the test binary, which suits a
  // process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A hook error ends the process with the shell's prefix before the hook's own text; the pattern
  // is anchored at both ends, so the whole line must match.
  EXPECT_DEATH(
      {
        auto app = AppBuilder().build({}, {}, [](App&) -> Outcome<> { return Err{std::string("no web view")}; });
        app->run_setup_hook();
      },
      "^Failed to setup app: error encountered during setup hook: no web view\n");
}

}  // namespace
}  // namespace varnel::shell
