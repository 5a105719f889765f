// The command bridge's native half: every call from a page is judged by the
// access table with the address the engine reported, and only admitted calls
// reach the command handler, which answers through its responder.

#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/components.h"
#include "shell/fake/fake.h"

namespace varnel::shell {
namespace {

using namespace std::string_literals;

// This glob calls value() directly with no expectation, so a pattern that fails to compile aborts
// the test at this call.
Glob glob(std::string_view text) { return Glob::compile(text).value(); }

// A grant for local pages in window "main" with no web view labels.
GrantEntry local_grant() { return GrantEntry{LocalContext{}, {glob("main")}, {}, std::nullopt}; }
GrantEntry service_grant() {
  // The pattern's text and its parsed form are the same string, so RemoteContext carries them in
  // agreement.
  return GrantEntry{RemoteContext{"https://svc.test/*", url::UrlPattern::parse("https://svc.test/*").value()},
                    {glob("main")}, {}, std::nullopt};
}

// The program's table (notices for local and service pages in window
// "main"), plus two commands the test handler treats specially.
AccessTable table() {
  AccessTable access;
  // All three commands share the same two grants, so a refusal comes only from origin, frame,
  // window or name. "declined" and "silent" are listed so they reach the handler.
  for (std::string name : {"notices", "declined", "silent"}) {
    access.allowed_commands[name] = {local_grant(), service_grant()};
  }
  return access;
}

// What the handler saw of one call.
struct Seen {
  std::string command;
  std::string webview;
  nlohmann::json payload;
};

struct BridgeFixture : ::testing::Test {
  std::vector<Seen> seen;
  // Members start in declaration order, so seen exists before the handler can push into it and app
  // is built before handle reads app.handle(). Reordering handle above app would read an unbuilt
  // App.
  App app = make_app();
  AppHandle handle = app.handle();

  App make_app() {
    AppContext context;
    context.access = table();
    // "notices" answers null, "declined" is not taken, "silent" is taken and
    // never answered.
    CommandHandler handler = [this](std::string_view name, Invocation call) {
      // The handler receives the parsed JSON payload, not the page's text, and the web view's
      // label, which the rows compare with the call's.
      seen.push_back({std::string(name), call.webview.label(), call.payload});
      // Returning false means the handler does not take the command; the bridge then answers with
      // command_not_found_error even though the handler ran.
      if (name == "declined") return false;
      // Only "notices" resolves here; "silent" returns true with no answer, which the bridge turns
      // into its own rejection.
      if (name == "notices") call.responder.resolve(nullptr);
      return true;
    };
    return fake::build_app(AppBuilder(), std::move(context), std::move(handler));
  }

  // The answers delivered for one call.
  std::vector<Responder::Answer> dispatch(PageCall const& call) {
    std::vector<Responder::Answer> answers;
    // Collecting every answer lets tests check that each call gets exactly one answer, with none
    // lost or doubled.
    dispatch_page_call(handle, call, [&](Responder::Answer answer) { answers.push_back(std::move(answer)); });
    return answers;
  }
};

PageCall call(std::string command, std::string frame, bool main_frame = true, std::string window = "main",
              std::string payload = R"({"count":0})") {
  // The window label doubles as the web view label. The frame string is the address the engine
  // reported, and main_frame defaults to true so rows can flip it.
  return PageCall{window, window, std::move(command), std::move(payload), std::move(frame), main_frame};
}

std::string refusal(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

TEST_F(BridgeFixture, AdmittedCallsReachTheHandlerAndOthersAreRefusedWithTheAccessChecksText) {
  struct Row {
    std::string_view name;
    PageCall call;
    bool reaches_handler;
  };
  // Besides the origin rules, these rows show that the local scheme is admitted only at
  // app.localhost with no port. The asset host over http or https is refused, and so are a
  // sub-frame, an address that does not parse and an empty address.
  std::vector<Row> const rows = {
      {"the local start page", call("notices", "varnel://app.localhost/index.html"), true},
      {"a service page with a query and a fragment", call("notices", "https://svc.test/app?x=1#/o/abc"), true},
      {"a page of another origin", call("notices", "https://figma.test/embed"), false},
      {"the service host on another port", call("notices", "https://svc.test:8443/app"), false},
      {"the service host over http", call("notices", "http://svc.test/app"), false},
      {"the local scheme on another host", call("notices", "varnel://evil.localhost/index.html"), false},
      {"the local scheme with a port", call("notices", "varnel://app.localhost:8080/index.html"), false},
      {"the asset host over https", call("notices", "https://app.localhost/index.html"), false},
      {"the asset host over http on a port", call("notices", "http://app.localhost:46039/"), false},
      {"a blob: document of the service origin", call("notices", "blob:https://svc.test/1234"), false},
      {"about:blank", call("notices", "about:blank"), false},
      {"an address that does not parse", call("notices", "https://[::1/"), false},
      {"no address", call("notices", ""), false},
      {"a frame that is not the main frame", call("notices", "https://svc.test/app", false), false},
      {"a window other than main", call("notices", "https://svc.test/app", true, "other"), false},
      {"a name in another case", call("Notices", "https://svc.test/app"), false},
      {"the opener component's command", call(std::string(OPEN_ADDRESS_COMMAND), "https://svc.test/app"), false},
      {"the notification component's command", call(std::string(NOTIFY_COMMAND), "varnel://app.localhost/"), false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    seen.clear();
    auto const answers = dispatch(row.call);
    // Every call, admitted or refused, must yield exactly one answer.
    ASSERT_EQ(answers.size(), 1U);
    if (row.reaches_handler) {
      ASSERT_EQ(seen.size(), 1U);
      EXPECT_EQ(seen[0].command, row.call.command);
      EXPECT_EQ(seen[0].webview, row.call.webview_label);
      EXPECT_EQ(seen[0].payload, nlohmann::json({{"count", 0}}));
      // Answer index 0 holds a resolved value and index 1 an error text; here the handler's null
      // must arrive as the resolution.
      EXPECT_EQ(answers[0], Responder::Answer(std::in_place_index<0>, nullptr));
    } else {
      EXPECT_TRUE(seen.empty());
      // A refused call must carry the access check's text for the name as sent and must never have
      // reached the handler.
      EXPECT_EQ(answers[0], Responder::Answer(std::in_place_index<1>, refusal(row.call.command)));
    }
  }
}

TEST_F(BridgeFixture, ACommandTheHandlerDoesNotTakeIsNotFound) {
  auto const answers = dispatch(call("declined", "https://svc.test/app"));
  // The handler did see the call, which shows the not-found answer comes from its false return and
  // not from the access check.
  ASSERT_EQ(seen.size(), 1U);
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0], Responder::Answer(std::in_place_index<1>, command_not_found_error("declined")));
}

TEST_F(BridgeFixture, ACallTheHandlerNeverAnswersIsRejected) {
  auto const answers = dispatch(call("silent", "https://svc.test/app"));
  ASSERT_EQ(seen.size(), 1U);
  ASSERT_EQ(answers.size(), 1U);
  // The handler returned true but never called resolve, so the bridge supplies this fixed
  // rejection as the one answer.
  EXPECT_EQ(answers[0], Responder::Answer(std::in_place_index<1>, "the command was not answered"));
}

TEST_F(BridgeFixture, NameCutAtNulIsRefused) {
  // The whole name is judged: "notices" followed by a NUL and more is not
  // "notices", and the refusal repeats every byte the page sent.
  for (std::string const& name : {"notices\0x"s, "notices\0"s, "\0notices"s}) {
    // PrintToString renders the NUL bytes visibly in the trace, where the raw name would cut off.
    SCOPED_TRACE(testing::PrintToString(name));
    seen.clear();
    auto const answers = dispatch(call(name, "https://svc.test/app"));
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0], Responder::Answer(std::in_place_index<1>, refusal(name)));
  }
}

TEST_F(BridgeFixture, LoneSurrogateInAFurtherKeyKeepsTheCallReadable) {
  auto const answers =
      dispatch(call("notices", "https://svc.test/app", true, "main", R"({"count":3,"fresh":false,"ja":false,"s":"\ud800"})"));
  ASSERT_EQ(seen.size(), 1U);
  // The surrogate arrives as U+FFFD while the other keys keep their values and types, and the
  // handler resolves as usual.
  EXPECT_EQ(seen[0].payload, nlohmann::json({{"count", 3}, {"fresh", false}, {"ja", false}, {"s", "\uFFFD"}}));
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0], Responder::Answer(std::in_place_index<0>, nullptr));
}

TEST_F(BridgeFixture, UnreadableArgumentsAreRefusedAsSuch) {
  // Truncated JSON, an empty text, trailing garbage and a byte that is not UTF-8 must all be
  // refused before the handler, with the same error text.
  for (std::string const& payload : {"{\"count\":"s, ""s, "{\"count\":3}garbage"s, "\xff"s}) {
    SCOPED_TRACE(payload);
    seen.clear();
    auto const answers = dispatch(call("notices", "https://svc.test/app", true, "main", payload));
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0], Responder::Answer(std::in_place_index<1>, unreadable_arguments_error("notices")));
  }
  EXPECT_EQ(unreadable_arguments_error("notices"),
            "invalid arguments of command `notices`: the arguments could not be read as JSON");
  // Readable arguments that are not an object are the handler's to judge.
  dispatch(call("notices", "https://svc.test/app", true, "main", "null"));
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_TRUE(seen[0].payload.is_null());
}

// The engine writes a page's lone surrogates as escapes that strict JSON
// readers refuse; they read as U+FFFD, and everything else as JSON says.
TEST(Bridge, EngineJsonReadsLoneSurrogatesAsReplacementCharacters) {
  struct Row {
    char const* name;
    std::string text;
    std::optional<nlohmann::json> expected;
  };
  using nlohmann::json;
  // The UTF-8 text of U+FFFD, which each lone surrogate becomes.
  std::string const fffd = "\uFFFD";
  std::vector<Row> const rows = {
      {"lone high surrogate", R"("\ud800")", json(fffd)},
      {"lone low surrogate", R"("\udc00")", json(fffd)},
      {"upper-case hex", R"("\uD800x")", json(fffd + "x")},
      {"high surrogate before a non-surrogate escape", R"("\ud800\u0041")", json(fffd + "A")},
      {"two high surrogates", R"("\ud800\ud800")", json(fffd + fffd)},
      {"low before high", R"("\udc00\ud800")", json(fffd + fffd)},
      {"high surrogate at the end of the text", R"("a\ud800)", std::nullopt},
      {"a pair stays its character", R"("\ud83d\ude00")", json("\U0001F600")},
      {"a pair after a lone high surrogate", R"("\ud800\ud83d\ude00")", json(fffd + "\U0001F600")},
      {"an escaped backslash before u is no escape", R"("\\ud800")", json("\\ud800")},
      {"an escaped quote keeps the string open", R"(["\"\ud800"])", json::array({"\"" + fffd})},
      {"in a key", R"({"\ud800":1})", json({{fffd, 1}})},
      {"NUL escape", R"("a\u0000b")", json(std::string("a\0b", 3))},
      {"outside strings nothing changes", R"([1,"\ud800",2])", json::array({1, fffd, 2})},
      {"integers stay integers", R"({"count":3})", json({{"count", 3}})},
      {"not JSON", R"({"count":)", std::nullopt},
      {"a bad escape", R"("\ud80")", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const read = read_engine_json(row.text);
    EXPECT_EQ(read, row.expected);
    if (read && row.expected) {
      // nlohmann::json equality treats 3 and 3.0 as equal, so the type is compared on its own to
      // hold integers as integers.
      EXPECT_EQ(read->type(), row.expected->type());
    }
  }
}

TEST(Bridge, WithoutAHandlerEveryAdmittedCallIsNotFound) {
  AppContext context;
  context.access = table();
  // This build gets no handler argument, so an admitted call has nothing to reach.
  App app = fake::build_app(AppBuilder(), std::move(context));
  std::vector<Responder::Answer> answers;
  dispatch_page_call(app.handle(), call("notices", "https://svc.test/app"),
                     [&](Responder::Answer answer) { answers.push_back(std::move(answer)); });
  ASSERT_EQ(answers.size(), 1U);
  // The call passes the access check but, with no handler, is answered as not found.
  EXPECT_EQ(answers[0], Responder::Answer(std::in_place_index<1>, command_not_found_error("notices")));
}

}  // namespace
}  // namespace varnel::shell
