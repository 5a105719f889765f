// The access check the command bridge runs for every command call from a page.

#include "shell/access.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/components.h"
#include "url/url.h"

namespace varnel::shell {
namespace {

// The remote grant's pattern. The sibling test expects it to admit only https on varnel.app at the
// default port, with any path, query or fragment.
constexpr std::string_view SERVICE_PATTERN = "https://varnel.app/*";

// EXPECT_TRUE only records a failed compile and does not return, so value() is still reached on
// that path. A bad pattern in a test therefore never yields a usable Glob.
Glob glob(std::string_view text) {
  auto compiled = Glob::compile(text);
  EXPECT_TRUE(compiled.has_value());
  return std::move(compiled).value();
}

// Builds a grant for local pages that matches the given window labels, and optionally web view
// labels. Example: local_entry({"main"}, {"panel-*"}) admits window "main" or any web view
// matching "panel-*".
GrantEntry local_entry(std::vector<std::string_view> windows, std::vector<std::string_view> webviews = {}) {
  GrantEntry entry{LocalContext{}, {}, {}, std::nullopt};
  for (auto w : windows) entry.windows.push_back(glob(w));
  for (auto w : webviews) entry.webviews.push_back(glob(w));
  return entry;
}

GrantEntry remote_entry(std::string_view pattern, std::vector<std::string_view> windows,
                        std::vector<std::string_view> webviews = {}) {
  auto compiled = url::UrlPattern::parse(pattern);
  EXPECT_TRUE(compiled.has_value());
  // The context keeps both the pattern's text and its parsed form, and the last field stays
  // nullopt, as in local_entry.
  GrantEntry entry{RemoteContext{std::string(pattern), std::move(compiled).value()}, {}, {}, std::nullopt};
  for (auto w : windows) entry.windows.push_back(glob(w));
  for (auto w : webviews) entry.webviews.push_back(glob(w));
  return entry;
}

// The shape of the program's table: `notices` for local pages and service
// pages, in window "main".
AccessTable notices_table() {
  AccessTable table;
  table.allowed_commands["notices"].push_back(local_entry({"main"}));
  table.allowed_commands["notices"].push_back(remote_entry(SERVICE_PATTERN, {"main"}));
  // With this flag set, a call is judged only by the entries.
  // UncheckedAppCommandsPassOnlyFromLocalPages shows that clearing it lets any app command through
  // from local pages.
  table.app_commands_checked = true;
  return table;
}

// One command call as the bridge describes it.
struct Call {
  // These defaults describe a call of notices from window and web view "main", so each row spells
  // out only the field it changes.
  std::string_view command = "notices";
  std::string_view window = "main";
  std::string_view webview = "main";
  std::string_view page = {};  // the frame's address; empty for none
  // Set apart from page, so a row can pair a local call with an https address, as
  // LocalAndRemoteContextsAreExclusive does.
  bool local = false;
};

// The check's answer: nullopt when admitted, else the refusal text.
std::optional<std::string> check(AccessTable const& table, Call const& call) {
  // The parsed address lives in this scope because origin keeps only a pointer to it, and it must
  // outlive the check_access call.
  std::optional<url::Url> page;
  if (!call.page.empty()) {
    auto parsed = url::parse_url(call.page);
    EXPECT_TRUE(parsed.has_value()) << call.page;
    // An address that fails to parse fails the test, yet the call still goes on with no address
    // rather than stopping.
    if (parsed) page = std::move(parsed).value();
  }
  // A null page pointer stands for "no address", which LocalAndRemoteContextsAreExclusive expects
  // to fit no remote grant.
  CallOrigin const origin{call.window, call.webview, page ? &*page : nullptr, call.local};
  auto const result = check_access(table, call.command, origin);
  if (result) return std::nullopt;
  // A refusal returns its error text so rows can compare it with refusal(); an admitted call gives
  // nullopt.
  return result.error();
}

// The command is inserted exactly as sent, with no quoting or escaping;
// RefusalRepeatsTheNameAsSent holds the check to that.
std::string refusal(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

struct Row {
  char const* name;
  Call call;
  bool admitted;
};

// A refused row must carry the refusal text for its own command, so a refusal with any other text
// also fails; SCOPED_TRACE names the failing row.
template <std::size_t N>
void expect_rows(AccessTable const& table, Row const (&rows)[N]) {
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const answer = check(table, row.call);
    if (row.admitted) {
      EXPECT_EQ(answer, std::nullopt);
    } else {
      EXPECT_EQ(answer, refusal(row.call.command));
    }
  }
}

// The start page where the shell serves it: LOCAL_SCHEME at ASSET_HOST (shell/shell.h).
constexpr std::string_view START_PAGE = "varnel://app.localhost/index.html";

TEST(CheckAccess, NoticesGrant) {
  // Each row changes one field of the default call. The name match is exact and case-sensitive,
  // the fragment and query do not affect the match, and port 443 counts as the https default.
  // Component and core commands are refused because the table lists only "notices".
  Row const rows[] = {
      {"start page in main (local entry)", {.page = START_PAGE, .local = true}, true},
      {"service page in main (remote entry)", {.page = "https://varnel.app/app"}, true},
      {"service page with query", {.page = "https://varnel.app/app?org=7"}, true},
      {"service page naming an organisation in the fragment", {.page = "https://varnel.app/app#org=7"}, true},
      {"service page at the explicit default port", {.page = "https://varnel.app:443/app"}, true},
      {"embedded design page of another origin", {.page = "https://design.example/embed?file=1"}, false},
      {"command differing only in case", {.command = "Notices", .page = "https://varnel.app/app"}, false},
      {"command in upper case from the start page", {.command = "NOTICES", .page = START_PAGE, .local = true}, false},
      {"unknown command", {.command = "notice", .page = "https://varnel.app/app"}, false},
      {"start page in another window", {.window = "other", .page = START_PAGE, .local = true}, false},
      {"service page in another window", {.window = "other", .page = "https://varnel.app/app"}, false},
      {"web view label does not stand in for the window", {.window = "other", .webview = "main",
                                                            .page = "https://varnel.app/"}, false},
      {"opener component command", {.command = OPEN_ADDRESS_COMMAND, .page = "https://varnel.app/"}, false},
      {"notification component command", {.command = NOTIFY_COMMAND, .page = START_PAGE,
                                          .local = true}, false},
      {"core window command", {.command = "plugin:window.set_title", .page = START_PAGE, .local = true}, false},
  };
  expect_rows(notices_table(), rows);
}

// The same call is admitted from the service origin and refused from each
// address that differs from it in one respect.
TEST(CheckAccess, CrossCheckServiceOriginAgainstItsSiblings) {
  AccessTable const table = notices_table();
  // Asserting first that the base address is admitted means each refusal in the loop comes from
  // the one difference its name gives.
  ASSERT_EQ(check(table, {.page = "https://varnel.app/"}), std::nullopt);
  struct Sibling {
    char const* name;
    std::string_view page;
  };
  Sibling const siblings[] = {
      {"http instead of https", "http://varnel.app/"},
      {"other port", "https://varnel.app:8443/"},
      {"subdomain", "https://www.varnel.app/"},
      {"parent domain", "https://app/"},
      {"suffix domain", "https://varnel.app.evil.example/"},
      {"prefix domain", "https://evilvarnel.app/"},
      {"trailing dot", "https://varnel.app./"},
      {"other top-level domain", "https://varnel.apps/"},
  };
  for (Sibling const& sibling : siblings) {
    SCOPED_TRACE(sibling.name);
    EXPECT_EQ(check(table, {.page = sibling.page}), refusal("notices"));
  }
}

TEST(CheckAccess, DenialComesFirstWhateverTheWindow) {
  AccessTable table;
  table.allowed_commands["cmd"].push_back(local_entry({"main"}));
  table.allowed_commands["cmd"].push_back(remote_entry(SERVICE_PATTERN, {"main"}));
  // The denial is for local pages in a window named "elsewhere", and nothing is ever called from
  // that window.
  table.denied_commands["cmd"].push_back(local_entry({"elsewhere"}));
  // The local call from "main" is refused even though the denial names another window, so a
  // fitting denial context wins over the grant whatever its window list says. The remote call
  // passes because the denial's local context does not fit it.
  Row const rows[] = {
      {"denied for local pages, even for a window the denial does not name",
       {.command = "cmd", .page = START_PAGE, .local = true}, false},
      {"a denial whose context does not fit leaves the grant",
       {.command = "cmd", .page = "https://varnel.app/"}, true},
  };
  expect_rows(table, rows);
}

TEST(CheckAccess, WebViewOrWindowLabelAdmits) {
  AccessTable table;
  // The grant admits window "main" or any web view label matching "panel-*"; the "neither" row's
  // label "panel" lacks the hyphen and so misses the glob.
  table.allowed_commands["cmd"].push_back(local_entry({"main"}, {"panel-*"}));
  Row const rows[] = {
      {"window label", {.command = "cmd", .window = "main", .webview = "x", .local = true}, true},
      {"web view label", {.command = "cmd", .window = "other", .webview = "panel-1", .local = true}, true},
      {"neither", {.command = "cmd", .window = "other", .webview = "panel", .local = true}, false},
  };
  expect_rows(table, rows);
}

TEST(CheckAccess, LocalAndRemoteContextsAreExclusive) {
  AccessTable remote_only;
  remote_only.allowed_commands["cmd"].push_back(remote_entry(SERVICE_PATTERN, {"main"}));
  AccessTable local_only;
  local_only.allowed_commands["cmd"].push_back(local_entry({"main"}));
  // The local flag rules out a remote grant even for the service address, and a call with no
  // address can fit no remote pattern.
  Row const remote_rows[] = {
      {"a local page does not fit a remote grant, whatever its address",
       {.command = "cmd", .page = "https://varnel.app/", .local = true}, false},
      {"a page without an address fits no remote grant", {.command = "cmd"}, false},
  };
  expect_rows(remote_only, remote_rows);
  // A remote call from the start page's address still fails the local grant, so the address alone
  // never makes a page local.
  Row const local_rows[] = {
      {"a remote page does not fit a local grant", {.command = "cmd", .page = START_PAGE}, false},
  };
  expect_rows(local_only, local_rows);
}

TEST(CheckAccess, UncheckedAppCommandsPassOnlyFromLocalPages) {
  AccessTable table;
  // The table has no entries, so only the unchecked path can admit anything here.
  table.app_commands_checked = false;
  // An app command passes from a local page in any window, but never from a remote page. A
  // component command such as OPEN_ADDRESS_COMMAND is still refused, so the flag covers only app
  // commands.
  Row const rows[] = {
      {"app command from a local page", {.command = "anything", .window = "any", .page = START_PAGE, .local = true},
       true},
      {"app command from a remote page", {.command = "anything", .page = "https://varnel.app/"}, false},
      {"component command from a local page", {.command = OPEN_ADDRESS_COMMAND, .page = START_PAGE,
                                               .local = true}, false},
  };
  expect_rows(table, rows);
}

TEST(CheckAccess, RefusalRepeatsTheNameAsSent) {
  AccessTable const table = notices_table();
  // A newline, markup and a two-byte UTF-8 sequence must all reappear untouched in the refusal
  // text.
  std::string_view const name = "Notices\n<b>x</b> \xC3\xA9";
  EXPECT_EQ(check(table, {.command = name, .page = "https://varnel.app/"}),
            "Command Notices\n<b>x</b> \xC3\xA9 not allowed by ACL");
  // An empty name leaves two adjacent spaces in the text, with nothing trimmed.
  EXPECT_EQ(check(table, {.command = "", .page = "https://varnel.app/"}), "Command  not allowed by ACL");
}

// Attacks on the grant.

TEST(AccessSecurity, ForeignPageInMainWindowIsRefused) {
  // Each address names the service host somewhere (credentials, path, query, blob wrapper), but
  // its actual origin is something else or opaque, so every row is refused.
  Row const rows[] = {
      {"credentials naming the service host", {.page = "https://varnel.app@evil.example/"}, false},
      {"service address in the path", {.page = "https://evil.example/https://varnel.app/"}, false},
      {"service address in the query", {.page = "https://evil.example/?u=https://varnel.app/"}, false},
      {"blob URL wrapping the service origin", {.page = "blob:https://varnel.app/0b1e"}, false},
      {"data page", {.page = "data:text/html,x"}, false},
      {"about:blank", {.page = "about:blank"}, false},
  };
  expect_rows(notices_table(), rows);
}

TEST(AccessSecurity, CommandNameTricksAreRefused) {
  Row const rows[] = {
      {"trailing space", {.command = "notices ", .page = "https://varnel.app/"}, false},
      {"trailing NUL", {.command = std::string_view("notices\0", 8), .page = "https://varnel.app/"}, false},
      {"component prefix", {.command = "plugin:notices", .page = "https://varnel.app/"}, false},
  };
  expect_rows(notices_table(), rows);
}

}  // namespace
}  // namespace varnel::shell
