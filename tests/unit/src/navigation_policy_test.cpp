// The navigation policy: the decision table, and the effects the hook carries
// out on the in-memory shell.

#include "src/navigation_policy.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "shell/fake/fake.h"
#include "sign_in_test_support.h"
#include "src/login_request.h"
#include "src/main_window.h"

namespace varnel {
namespace {

using enum NavigationOutcome;
using shell::fake::Operation;
using test::on_service;

// The host comes from the configured origin, so the rows below hold for whatever origin a build
// uses.
std::string service_host() { return config::service_origin().hostname(); }

std::string upper_case(std::string text) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 0x7F.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; the
// failing text is printed with the failure.
url::Url parsed(std::string const& text) {
  auto result = url::parse_url(text);
  EXPECT_TRUE(result) << text;
  return std::move(result).value();
}

// Rows go in table order, and the first row whose rule matches decides the outcome for each
// address.
TEST(DecideNavigation, FollowsTheTableFirstMatchingRowDecides) {
  struct Row {
    char const* name;
    std::string address;
    NavigationOutcome expected;
  };
  // Built from the configured origin, so the table holds for any build's
  // service origin (a test build's has a port and an address for a host).
  std::string const host = service_host();
  std::string const host_port = config::service_origin().host_string();
  // Any port other than the service's own will do. For example, a service on 8443 is tested
  // against 9443, and any other origin against 8443.
  std::string const other_port = config::service_origin().port_string() == "8443" ? ":9443" : ":8443";
  // A vector, because two rows are added only for some origins.
  std::vector<Row> rows = {
      // data and blob.
      {"data address", "data:text/html,<p>x</p>", allow},
      {"blob of the service", "blob:" + on_service("/0b5c"), allow},
      {"blob of an outside page", "blob:https://example.com/0b5c", allow},
      // The shell's local origin, exactly: every other spelling of its host
      // reaches loopback, where any program may listen.
      {"local page", "varnel://app.localhost/index.html", allow},
      {"local origin with no path", "varnel://app.localhost", allow},
      {"local scheme on another host", "varnel://other.localhost/index.html", open_outside},
      {"local scheme with a port", "varnel://app.localhost:8080/index.html", open_outside},
      {"local scheme, host in another case", "varnel://APP.localhost/index.html", open_outside},
      {"asset host over http", "http://app.localhost/index.html", open_outside},
      {"asset host over http on a port", "http://app.localhost:46039/", open_outside},
      {"asset host over https", "https://app.localhost/index.html", open_outside},
      {"asset host over https on a port", "https://app.localhost:46039/", open_outside},
      {"IPC host over http", "http://ipc.localhost/notices", open_outside},
      {"IPC host over https", "https://ipc.localhost/notices", open_outside},
      // The browser's own pages.
      {"about:blank", "about:blank", allow},
      {"asset scheme", "asset://localhost/x", allow},
      // Plain http off the service origin.
      {"http on another host", "http://example.com/", open_outside},
      {"http on the service host", "http://" + host_port + "/app", open_outside},
      // The design service's embeds.
      {"embed host, any path", "https://embed.figma.com/file/abc?x=1", allow},
      {"www host, /embed", "https://www.figma.com/embed", allow},
      {"www host, longer path after /embed", "https://www.figma.com/embed?url=x", allow},
      {"www host, /embedded (first six bytes)", "https://www.figma.com/embedded/x", allow},
      {"www host, other path", "https://www.figma.com/file/abc", open_outside},
      {"www host, /Embed in another case", "https://www.figma.com/Embed", open_outside},
      {"embed host over http", "http://embed.figma.com/x", open_outside},
      // Everything else off the service origin.
      {"https on another host", "https://example.com/app", open_outside},
      {"service host on another port", "https://" + host + other_port + "/app", open_outside},
      {"websocket", "wss://" + host_port + "/app", open_outside},
      {"mailto", "mailto:someone@example.com", open_outside},
      {"tel", "tel:+81-3-0000-0000", open_outside},
      {"file", "file:///etc/passwd", open_outside},
      {"custom protocol", "steam://run/10", open_outside},
      // Landing pages.
      {"service origin with no path", on_service(""), send_to_app},
      {"root", on_service("/"), send_to_app},
      {"/en", on_service("/en"), send_to_app},
      {"/en/", on_service("/en/"), send_to_app},
      {"/index.html", on_service("/index.html"), send_to_app},
      {"landing page with query and fragment", on_service("/?ref=x#top"), send_to_app},
      {"/EN in upper case", on_service("/EN"), open_outside},
      {"/INDEX.HTML in upper case", on_service("/INDEX.HTML"), open_outside},
      {"a segment under /en/", on_service("/en/pricing"), open_outside},
      // The sign-in start.
      {"sign-in start", on_service("/api/auth/tobrix/start"), start_sign_in},
      {"sign-in start with a query", on_service("/api/auth/tobrix/start?provider=microsoft"), start_sign_in},
      {"sign-in start reached through dot segments", on_service("/api/x/../auth/tobrix/start"), start_sign_in},
      {"sign-in start with a final slash is only an interface path", on_service("/api/auth/tobrix/start/"),
       allow},
      // Application pages.
      {"/app", on_service("/app"), allow},
      {"/app with query and fragment", on_service("/app?x=1#org=42"), allow},
      {"/app with the host in upper case", "https://" + upper_case(host_port) + "/app", allow},
      {"/app.html", on_service("/app.html"), allow},
      {"/desktop-finish with its fragment", on_service("/desktop-finish#c=abc&v=def"), allow},
      {"/desktop-finish.html", on_service("/desktop-finish.html"), allow},
      {"/mock", on_service("/mock"), allow},
      {"/mock.html", on_service("/mock.html"), allow},
      {"dot segments resolving to /app", on_service("/x/../app"), allow},
      {"/app one segment deeper", on_service("/app/x"), open_outside},
      {"/app with a final slash", on_service("/app/"), open_outside},
      {"/App in another case", on_service("/App"), open_outside},
      {"/desktop-finish/ with a final slash", on_service("/desktop-finish/"), open_outside},
      // The interface.
      {"/api/", on_service("/api/"), allow},
      {"a path under /api/", on_service("/api/o/42/notices"), allow},
      {"/api without its final slash", on_service("/api"), open_outside},
      {"/API/ in upper case", on_service("/API/x"), open_outside},
      // Other pages of the service.
      {"unlisted page", on_service("/login"), open_outside},
      {"encoded letters are not decoded", on_service("/%61pp"), open_outside},
  };
  // This row is only added when the origin has no explicit port; https with ":443" then parses to
  // the same origin, because the default port is dropped.
  if (config::service_origin().port_string().empty()) {
    rows.push_back({"/app with the default port written out", "https://" + host + ":443/app", allow});
  }
  if (host.find_first_not_of("0123456789.") != std::string::npos) {
    rows.push_back({"subdomain of the service", "https://www." + host_port + "/app", open_outside});
  }
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // Each address is parsed first, so every row tests the policy on a parsed URL, never on raw
    // text.
    EXPECT_EQ(decide_navigation(parsed(row.address)), row.expected);
  }
}

using NavigationHook = test::WithMainWindow;

// An allowed navigation returns true and has no effect: no operation is recorded and nothing is
// posted.
TEST_F(NavigationHook, AllowedNavigationsGoOnWithNoEffect) {
  for (auto const* address : {"about:blank", "varnel://app.localhost/index.html", "https://embed.figma.com/x"}) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(navigation_policy(handle, parsed(address)));
  }
  EXPECT_TRUE(navigation_policy(handle, parsed(on_service("/app#org=1"))));
  EXPECT_TRUE(fake.operations().empty());
  EXPECT_EQ(fake.posted_count(), 0U);
}

// A page that navigates to a file or a custom protocol must not get the
// desktop to open the file or launch the handler; web, mail and phone
// addresses go to the desktop's handler. The window stays either way.
TEST_F(NavigationHook, APageCannotOpenLocalFilesOrLaunchProtocolHandlers) {
  struct Row {
    char const* name;
    std::string address;
    bool handed_to_desktop;
  };
  // Only web, mail and phone addresses reach open_in_browser. File, custom scheme, javascript,
  // websocket and unserved shell-host addresses are denied with no effect at all.
  Row const rows[] = {
      {"outside web page, whole text", "https://example.com/a?b=c#d", true},
      {"plain http", "http://example.com/", true},
      {"other page of the service", on_service("/login?next=/app"), true},
      {"mail", "mailto:someone@example.com?subject=hi", true},
      {"phone", "tel:+81300000000", true},
      {"another local web server", "http://app.localhost:46039/", true},
      {"the shell's scheme on a host it does not serve", "varnel://other.localhost/", false},
      {"local file", "file:///etc/passwd", false},
      {"custom protocol handler", "steam://run/10", false},
      {"settings handler", "ms-settings:privacy", false},
      {"javascript", "javascript:alert(1)", false},
      {"websocket", "wss://example.com/socket", false},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    fake.clear_operations();
    // Every row is denied in the window, whether or not it is handed to the desktop.
    EXPECT_FALSE(navigation_policy(handle, parsed(row.address)));
    auto const expected = row.handed_to_desktop
                              ? std::vector<Operation>{{"open_in_browser", parsed(row.address).href(), ""}}
                              : std::vector<Operation>{};
    EXPECT_EQ(fake.operations(), expected);
  }
}

// Even if the browser fails to open, the navigation is still denied.
TEST_F(NavigationHook, AFailingBrowserStillDeniesTheNavigation) {
  fake.set_failure("open_in_browser", "no browser");
  EXPECT_FALSE(navigation_policy(handle, parsed("https://example.com/")));
}

TEST_F(NavigationHook, ALandingPageSendsTheWindowToAppFromAThreadOfItsOwn) {
  // A landing page is denied at once; the redirect to /app is posted from a separate thread.
  EXPECT_FALSE(navigation_policy(handle, parsed(on_service("/en/"))));
  // The post comes from another thread, so the test polls for it before running the queue.
  ASSERT_TRUE(test::wait_until([&] { return fake.posted_count() == 1; }));
  fake.run_posted();
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"navigate_webview", "main", on_service("/app")}}));
  // That navigation passes the policy in turn and is allowed.
  EXPECT_TRUE(navigation_policy(handle, parsed(on_service("/app"))));
}

// The sign-in start opens a /desktop-login address in the browser. Its query has three pairs: the
// second holds the listener's port and the third carries over the provider from the original
// query.
TEST_F(NavigationHook, TheSignInStartIsDeniedAndHandedToTheSystemBrowser) {
  EXPECT_FALSE(navigation_policy(handle, parsed(on_service("/api/auth/tobrix/start?provider=microsoft"))));
  auto const ops = fake.operations();
  ASSERT_EQ(ops.size(), 1U);
  EXPECT_EQ(ops[0].name, "open_in_browser");
  auto const login = parsed(ops[0].target);
  EXPECT_EQ(login.pathname(), "/desktop-login");
  auto const pairs = url::read_query(login.query().value_or(""));
  ASSERT_EQ(pairs.size(), 3U);
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"provider", "microsoft"}));
  // The listener waits on the port it gave; the callback ends it.
  auto const port = static_cast<std::uint16_t>(std::stoul(pairs[1].second));
  std::string const code = test::code_of_length(30);
  EXPECT_EQ(test::exchange(port, "GET /cb?code=" + code + " HTTP/1.1\r\n\r\n"),
            std::string(SIGNED_IN_HEADER) + std::string(SIGNED_IN_PAGE));
  // The listener's four posts are navigate, restore, show and focus, as in the listener tests.
  ASSERT_TRUE(test::wait_until([&] { return fake.posted_count() == 4; }));
  fake.run_posted();
  // Operation 0 is the earlier open_in_browser, so the navigation is at index 1. Only the prefix
  // is checked, since the verifier is made inside the policy and unknown here.
  EXPECT_TRUE(fake.operations()[1].detail.starts_with(on_service("/desktop-finish#c=" + code + "&v=")));
}

#if !VARNEL_TEST_UNDER_ASAN
// The threadsafe style runs the statement in a re-executed child. The limit of current use plus 1
// << 20 bytes, or 1 MiB, then applies only to that child: the landing-page redirect cannot start
// its thread, and the process must end with the matching message.
TEST_F(NavigationHook, ARedirectThreadThatCannotStartEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        test::limit_address_space_to_current_plus(1 << 20);
        (void)navigation_policy(handle, parsed(on_service("/")));
      },
      "failed to spawn thread: .*os error");
}
#endif

}  // namespace
}  // namespace varnel
