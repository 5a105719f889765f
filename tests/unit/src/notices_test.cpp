// The `notices` command: which calls it takes, how it reads its arguments,
// and what each call does to the badge and the notifications.

#include "src/notices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/fake/fake.h"
#include "src/main_window.h"
#include "tests/support/addresses.h"

namespace varnel {
namespace {

using nlohmann::json;
using shell::fake::Operation;

using test::on_service;
using test::parse;

// Fixture that builds a fake app with its main window and points that window's web view at the
// service's /app#/o/acme page. The log is then cleared, so each test sees only what the command
// itself does.
struct Notices : ::testing::Test {
  shell::App app = shell::fake::build_app();
  // The members are initialised in declaration order: app first, then handle from app, then the
  // fake back end looked up through handle.
  shell::AppHandle handle = app.handle();
  shell::fake::FakeBackend& fake = shell::fake::backend_of(handle);

  void SetUp() override {
    ASSERT_TRUE(setup_main_window(app));
    // The command reads this address before acting, so without it the badge and notification tests
    // would record only the address query.
    fake.set_webview_url("main", parse(on_service("/app#/o/acme")));
    fake.clear_operations();
  }

  // Calls the handler as the shell would; `answer` holds what the page got.
  // The test keeps a copy of the responder, so an unanswered call stays
  // unanswered until the test ends.
  struct Call {
    bool taken = false;
    std::optional<shell::Responder::Answer> answer;
  };
  // The responder writes into a shared optional that outlives the lambda's copies. The returned
  // Call holds a snapshot taken when dispatch_command returns, so an answer arriving later is not
  // seen. `taken` is dispatch_command's own result, and `label` chooses which web view the call
  // appears to come from.
  Call call(std::string_view name, json payload, std::string const& label = "main") {
    auto answer = std::make_shared<std::optional<shell::Responder::Answer>>();
    shell::Responder responder([answer](shell::Responder::Answer a) { *answer = std::move(a); });
    bool const taken =
        dispatch_command(name, shell::Invocation{handle, shell::WebView(handle, label), std::move(payload), responder});
    return Call{taken, *answer};
  }
};

// A successful call is answered with JSON null, whatever the call actually did.
std::optional<shell::Responder::Answer> null_answer() { return shell::Responder::Answer(json(nullptr)); }
// A refusal names the command, the argument key and the reason text.
std::optional<shell::Responder::Answer> refusal(std::string_view key, std::string_view reason) {
  return shell::Responder::Answer(shell::invalid_argument_error("notices", key, reason));
}

TEST_F(Notices, OtherCommandNamesAreNotTaken) {
  // The name must match exactly; case, length and surrounding blanks all count. A name that is not
  // taken gets no answer and causes no operations.
  for (std::string_view name : {"Notices", "NOTICES", "notice", "noticess", "notices ", " notices", "", "notify"}) {
    SCOPED_TRACE(name);
    auto const result = call(name, json{{"count", 3}, {"fresh", true}, {"ja", false}});
    EXPECT_FALSE(result.taken);
    EXPECT_FALSE(result.answer.has_value());
  }
  EXPECT_TRUE(fake.operations().empty());
}

TEST_F(Notices, ArgumentsAreReadStrictlyAndInOrder) {
  // The count must fit in 32 unsigned bits: from 0 up to 2^32 - 1.
  constexpr std::string_view count_reason = "expected an integer from 0 to 4294967295";
  constexpr std::string_view flag_reason = "expected true or false";
  struct Row {
    char const* name;
    char const* payload;  // JSON text, parsed as the shell parses it
    std::optional<shell::Responder::Answer> expected;
  };
  // Only JSON integers pass. 3.0 and 1e3 parse as floating-point numbers and are refused, and so
  // is 2^64, which no 64-bit integer holds. A non-object payload is read as having no count. Keys
  // are checked in the order count, fresh, ja, and the first bad one is the one reported.
  Row const rows[] = {
      {"largest count", R"({"count":4294967295,"fresh":false,"ja":false})", null_answer()},
      {"further keys ignored", R"({"count":0,"fresh":true,"ja":true,"extra":[1]})", null_answer()},
      {"count above 32 bits", R"({"count":4294967296,"fresh":false,"ja":false})", refusal("count", count_reason)},
      {"negative count", R"({"count":-1,"fresh":false,"ja":false})", refusal("count", count_reason)},
      {"fraction", R"({"count":2.5,"fresh":false,"ja":false})", refusal("count", count_reason)},
      {"integral fraction", R"({"count":3.0,"fresh":false,"ja":false})", refusal("count", count_reason)},
      {"exponent", R"({"count":1e3,"fresh":false,"ja":false})", refusal("count", count_reason)},
      {"beyond 64 bits", R"({"count":18446744073709551616,"fresh":false,"ja":false})", refusal("count", count_reason)},
      {"count as a string", R"({"count":"3","fresh":false,"ja":false})", refusal("count", count_reason)},
      {"count as a boolean", R"({"count":true,"fresh":false,"ja":false})", refusal("count", count_reason)},
      {"null count", R"({"count":null,"fresh":false,"ja":false})", refusal("count", count_reason)},
      {"absent count", R"({"fresh":false,"ja":false})", refusal("count", "missing")},
      {"key case matters", R"({"Count":3,"fresh":false,"ja":false})", refusal("count", "missing")},
      {"fresh as 1", R"({"count":3,"fresh":1,"ja":false})", refusal("fresh", flag_reason)},
      {"ja as a string", R"({"count":3,"fresh":true,"ja":"true"})", refusal("ja", flag_reason)},
      {"absent ja", R"({"count":3,"fresh":true})", refusal("ja", "missing")},
      {"bad count and bad fresh: count first", R"({"count":-5,"fresh":0})", refusal("count", count_reason)},
      {"payload an array", R"([3,true,false])", refusal("count", "missing")},
      {"payload null", R"(null)", refusal("count", "missing")},
  };
  // A bad argument is refused whatever page calls, before the page is looked at.
  for (auto const* page : {"/app", "varnel://app.localhost/index.html", "https://elsewhere.example/"}) {
    SCOPED_TRACE(page);
    // Addresses starting with '/' are put on the service origin; the others are used as they
    // stand.
    fake.set_webview_url("main", parse(page[0] == '/' ? on_service(page) : page));
    for (auto const& row : rows) {
      SCOPED_TRACE(row.name);
      fake.clear_operations();
      auto const result = call("notices", json::parse(row.payload));
      EXPECT_TRUE(result.taken);
      EXPECT_EQ(result.answer, row.expected);
      // Accepted rows may record the address query and later steps, so only refusals are checked
      // for an empty log.
      if (row.expected != null_answer()) {
        EXPECT_TRUE(fake.operations().empty());
      }
    }
  }
}

TEST_F(Notices, BodyTurnsTheCountIntoBadgeAndNotification) {
  // query_fails makes window_has_focus report an error instead of an answer.
  enum class Focus { focused, background, query_fails };
  struct Row {
    char const* name;
    std::string page;  // empty: the web view has no address
    Focus focus;
    json payload;
    std::vector<Operation> expected;
  };
  Operation const url_query{"webview_url", "main", ""};
  Operation const focus_query{"window_has_focus", "main", ""};
  auto badge = [](char const* detail) { return Operation{"set_window_badge", "main", detail}; };
  auto shown = [](char const* body) { return Operation{"show_notification", "Varnel", body}; };
  // Builds the well-formed payload; count is a uint32, so every row passes argument checking and
  // only the body differs.
  auto args = [](std::uint32_t count, bool fresh, bool ja) { return json{{"count", count}, {"fresh", fresh}, {"ja", ja}}; };
  std::string const app_page = on_service("/app#/o/acme");
  // The address query always comes first, and only the service page over the service's own scheme
  // goes any further. A count of 0 clears the badge with "none". The focus query comes only after
  // the badge and only for fresh counts, and a failing focus query counts as not focused. A fresh
  // 0 still notifies. `ja` switches to the Japanese text, and counts are written as plain digits
  // without grouping.
  Row const rows[] = {
      {"local start page: nothing", "varnel://app.localhost/index.html", Focus::background, args(3, true, false),
       {url_query}},
      {"other origin: nothing", "https://elsewhere.example/app", Focus::background, args(3, true, false), {url_query}},
      {"service host over http: nothing", "http" + app_page.substr(5), Focus::background, args(3, true, false),
       {url_query}},
      {"no address: nothing", "", Focus::background, args(3, true, false), {url_query}},
      {"0, not fresh: badge cleared", app_page, Focus::background, args(0, false, false), {url_query, badge("none")}},
      {"3, fresh, focused: badge only", app_page, Focus::focused, args(3, true, false),
       {url_query, badge("3"), focus_query}},
      {"3, fresh, background: notification", app_page, Focus::background, args(3, true, false),
       {url_query, badge("3"), focus_query, shown("You have new notifications (3 unread)")}},
      {"3, fresh, background, ja", app_page, Focus::background, args(3, true, true),
       {url_query, badge("3"), focus_query, shown("新しいお知らせがあります(未読 3 件)")}},
      {"focus query fails: as not focused", app_page, Focus::query_fails, args(3, true, false),
       {url_query, badge("3"), focus_query, shown("You have new notifications (3 unread)")}},
      {"0, fresh, background: cleared and shown", app_page, Focus::background, args(0, true, false),
       {url_query, badge("none"), focus_query, shown("You have new notifications (0 unread)")}},
      {"plain digits", app_page, Focus::background, args(1234567, true, true),
       {url_query, badge("1234567"), focus_query, shown("新しいお知らせがあります(未読 1234567 件)")}},
      {"not fresh while in the background: no notification", app_page, Focus::background, args(5, false, false),
       {url_query, badge("5")}},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty page leaves the earlier address in place, but the failure set on the next line
    // makes it unreadable anyway.
    if (!row.page.empty()) fake.set_webview_url("main", parse(row.page));
    // Passing nullopt clears a failure left behind by an earlier row, since the fake's state
    // carries over between iterations.
    fake.set_failure("webview_url", row.page.empty() ? std::optional<std::string>("no address") : std::nullopt);
    fake.set_focus("main", row.focus == Focus::focused);
    fake.set_failure("window_has_focus",
                     row.focus == Focus::query_fails ? std::optional<std::string>("no answer") : std::nullopt);
    fake.clear_operations();
    auto const result = call("notices", row.payload);
    EXPECT_TRUE(result.taken);
    // Every accepted call is answered with null, whether or not anything was shown.
    EXPECT_EQ(result.answer, null_answer());
    EXPECT_EQ(fake.operations(), row.expected);
  }
}

// The failures of the badge and the notification are swallowed: the answer is still null, and the
// focus query after the failed badge still happens.
TEST_F(Notices, FailuresOfTheDesktopAreIgnored) {
  fake.set_failure("set_window_badge", "no launcher");
  fake.set_failure("show_notification", "no daemon");
  auto const result = call("notices", json{{"count", 7}, {"fresh", true}, {"ja", false}});
  EXPECT_EQ(result.answer, null_answer());
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"webview_url", "main", ""},
                                                       {"set_window_badge", "main", "7"},
                                                       {"window_has_focus", "main", ""},
                                                       {"show_notification", "Varnel",
                                                        "You have new notifications (7 unread)"}}));
}

TEST_F(Notices, WithoutTheMainWindowNothingHappens) {
  // A second window on the service page makes the call, so the address check passes and only the
  // missing main window can stop the command.
  ASSERT_TRUE(shell::create_window(handle, shell::WindowBuilder("other", parse(on_service("/app")))));
  fake.set_webview_url("other", parse(on_service("/app")));
  fake.close_window("main");
  fake.clear_operations();
  auto const result = call("notices", json{{"count", 7}, {"fresh", true}, {"ja", false}}, "other");
  EXPECT_EQ(result.answer, null_answer());
  // Only the caller's address is read; with main gone, no badge, focus query or notification
  // follows.
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"webview_url", "other", ""}}));
}

TEST_F(Notices, EveryCallStandsAlone) {
  // No de-duplication: the same fresh count twice shows two notifications.
  json const payload{{"count", 3}, {"fresh", true}, {"ja", false}};
  EXPECT_EQ(call("notices", payload).answer, null_answer());
  EXPECT_EQ(call("notices", payload).answer, null_answer());
  std::size_t shown = 0;
  // The log is not cleared between the two calls, so it holds both calls' operations.
  for (auto const& op : fake.operations()) shown += op.name == "show_notification" ? 1U : 0U;
  EXPECT_EQ(shown, 2U);
  // The badge keeps the last count set, which is 3 after both calls.
  EXPECT_EQ(fake.window("main")->badge, std::optional<std::uint32_t>(3));
}

}  // namespace
}  // namespace varnel
