// The web-process extension's judgement of outgoing requests: which ones are
// top-level navigations put to the program's rule, and what a refusal does.

#include "shell/gtk/extension/request_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::shell::gtk::extension {
namespace {

struct Row {
  std::string_view name;
  RequestFacts facts;
  bool rule_allows;                         // what the rule answers when asked
  bool rule_asked;                          // whether the rule must be asked
  RequestAction action;
  std::optional<std::string_view> refused;  // the target handed to the UI process
};

constexpr std::string_view PAGE = "https://svc.test/app";
constexpr std::string_view TARGET = "https://svc.test/login";

TEST(WebExtensionRequests, OnlyTopLevelNavigationsMeetTheRule) {
  using enum RequestAction;
  std::vector<Row> const rows = {
      {"a main-frame document request the rule refuses is rewritten",
       {TARGET, "document", std::nullopt, TARGET}, false, true, rewrite_refused, TARGET},
      {"a main-frame document request the rule allows is sent",
       {TARGET, "document", std::nullopt, TARGET}, true, true, send, std::nullopt},
      {"a refused redirect step of the main frame is cancelled",
       {TARGET, "document", PAGE, PAGE}, false, true, cancel, TARGET},
      // Frames are never judged, whatever their address.
      {"a frame's navigation", {TARGET, "iframe", std::nullopt, PAGE}, false, false, send, std::nullopt},
      {"a frame's navigation to the page's own (refused) address",
       {TARGET, "iframe", std::nullopt, TARGET}, false, false, send, std::nullopt},
      {"a frame's redirect step", {TARGET, "iframe", PAGE, PAGE}, false, false, send, std::nullopt},
      {"a legacy frame's navigation", {TARGET, "frame", std::nullopt, PAGE}, false, false, send, std::nullopt},
      {"a fetch of the page's own address", {TARGET, "empty", std::nullopt, TARGET}, false, false, send, std::nullopt},
      // Without fetch metadata (plain http to another host, other schemes):
      // the page's provisional address tells the main frame's requests.
      {"plain http navigation of the main frame", {"http://outside.test/", std::nullopt, std::nullopt,
       "http://outside.test/"}, false, true, rewrite_refused, "http://outside.test/"},
      {"a mailto: navigation of the main frame", {"mailto:a@b.test", std::nullopt, std::nullopt, "mailto:a@b.test"},
       false, true, rewrite_refused, "mailto:a@b.test"},
      {"a request without metadata for another address",
       {"http://outside.test/x", std::nullopt, std::nullopt, PAGE}, false, false, send, std::nullopt},
      {"a redirect step without metadata from the page's address",
       {"http://outside.test/", std::nullopt, PAGE, PAGE}, false, true, cancel, "http://outside.test/"},
      {"a redirect step without metadata from another address",
       {"http://outside.test/", std::nullopt, "https://svc.test/frame", PAGE}, false, false, send, std::nullopt},
      {"a request before the page has an address", {"http://outside.test/", std::nullopt, std::nullopt, ""},
       false, false, send, std::nullopt},
      // A target that does not parse proceeds without the rule.
      {"a main-frame target that does not parse", {"https://[::1/", "document", std::nullopt, "https://[::1/"},
       false, false, send, std::nullopt},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    int asked = 0;
    RequestDecision const decision = decide_request(row.facts, [&](url::Url const&) {
      ++asked;
      return row.rule_allows;
    });
    EXPECT_EQ(asked, row.rule_asked ? 1 : 0);
    EXPECT_EQ(decision.action, row.action);
    ASSERT_EQ(decision.refused_target.has_value(), row.refused.has_value());
    if (row.refused) {
      EXPECT_EQ(decision.refused_target->href(), *row.refused);
    }
  }
}

TEST(WebExtensionRequests, TheRuleSeesTheParsedTarget) {
  std::string seen;
  (void)decide_request({"HTTPS://SVC.test/x/../App?q#f", "document", std::nullopt, "HTTPS://SVC.test/x/../App?q#f"},
                       [&](url::Url const& target) {
                         seen = target.href();
                         return true;
                       });
  EXPECT_EQ(seen, "https://svc.test/App?q#f");
}

}  // namespace
}  // namespace varnel::shell::gtk::extension
