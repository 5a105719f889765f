// The desktop sign-in start: the provider rule, the login address the system
// browser is given, and the listener it leaves behind.

#include "src/desktop_login.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "shell/fake/fake.h"
#include "sign_in_test_support.h"
#include "src/main_window.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using test::on_service;

// Appends the query text as written to the service's start path and parses it, so a row's query
// (or fragment) reaches provider_of exactly as a browser would send it; value() assumes every
// query used here parses.
url::Url start_target(std::string_view query) {
  return url::parse_url(on_service("/api/auth/tobrix/start") + std::string(query)).value();
}

// Accepts only the URL-safe base64 alphabet with no padding character; an empty text passes, so
// callers check the length separately (43 characters here, the unpadded width of 32 bytes).
bool is_base64url(std::string_view text) {
  for (char const c : text) {
    bool const ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Each row feeds one start address through provider_of: the case, a trailing space or plus, and an
// empty first pair all fail the exact match, percent-decoding of name and value happens before
// comparison, and only the first pair named provider decides.
TEST(ProviderOf, OnlyTheFirstProviderPairWithExactlyMicrosoftCounts) {
  struct Row {
    char const* name;
    std::string_view query;
    Provider expected;
  };
  Row const rows[] = {
      {"no query", "", Provider::none},
      {"no provider pair", "?next=/app", Provider::none},
      {"microsoft", "?provider=microsoft", Provider::microsoft},
      {"microsoft after other pairs", "?a=1&provider=microsoft", Provider::microsoft},
      {"another case", "?provider=Microsoft", Provider::none},
      {"followed by an encoded space", "?provider=microsoft%20", Provider::none},
      {"followed by a plus sign (a space)", "?provider=microsoft+", Provider::none},
      {"another provider", "?provider=google", Provider::none},
      {"a first pair of another value hides a later microsoft", "?provider=google&provider=microsoft", Provider::none},
      {"a later pair does not undo the first", "?provider=microsoft&provider=google", Provider::microsoft},
      {"percent-encoded name and value", "?%70rovider=%6Dicrosoft", Provider::microsoft},
      {"name without a value", "?provider&provider=microsoft", Provider::none},
      {"the fragment is not the query", "#provider=microsoft", Provider::none},
  };
  // SCOPED_TRACE tags any failure with the row's name, so one loop can report which of the table's
  // cases broke.
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(provider_of(start_target(row.query)), row.expected);
  }
}

TEST(ChallengeOf, IsS256OfTheVerifierText) {
  // RFC 7636, appendix B.
  EXPECT_EQ(challenge_of("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// The provider pair is added only for Provider::microsoft, after ch and port; 65535 checks that
// the largest port is written in full.
TEST(LoginAddress, HasChPortAndProviderInThatOrder) {
  // A fixed 43-character challenge has the same width as a real one without needing a verifier.
  std::string const ch(43, 'c');
  EXPECT_EQ(login_address(ch, 5123, Provider::none).href(), on_service("/desktop-login?ch=" + ch + "&port=5123"));
  EXPECT_EQ(login_address(ch, 65535, Provider::microsoft).href(),
            on_service("/desktop-login?ch=" + ch + "&port=65535&provider=microsoft"));
}

struct SignInStart : test::WithMainWindow {

  // The one address the start gave the system browser, as query pairs.
  struct Opened {
    std::string address;
    url::QueryPairs pairs;
    std::uint16_t port = 0;
  };
  // Reads the fake's log, expecting exactly one open_in_browser call; with no call it returns an
  // empty Opened with port 0, and with an unparsable address or no query it returns the address
  // with no pairs.
  Opened opened_address() {
    auto const ops = fake.operations();
    EXPECT_EQ(ops.size(), 1U);
    if (ops.empty()) return {};
    EXPECT_EQ(ops.back().name, "open_in_browser");
    Opened out{ops.back().target, {}, 0};
    auto parsed = url::parse_url(out.address);
    EXPECT_TRUE(parsed);
    if (!parsed || !parsed->query()) return out;
    out.pairs = url::read_query(*parsed->query());
    // If several port pairs were present the last one wins; stoul throws on a non-numeric value,
    // which ends the test with an error.
    for (auto const& [name, value] : out.pairs) {
      if (name == "port") out.port = static_cast<std::uint16_t>(std::stoul(value));
    }
    return out;
  }
};

// Covers the three provider cases with one fresh start each, clearing the log first so
// opened_address sees only that start's call.
TEST_F(SignInStart, OpensTheLoginPageWithAFreshChallengeAndPort) {
  struct Row {
    char const* name;
    std::string_view query;
    bool with_provider;
  };
  Row const rows[] = {
      {"no query", "", false},
      {"microsoft", "?provider=microsoft", true},
      {"another provider", "?provider=github", false},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    fake.clear_operations();
    // A listener that ends at once: only the address is looked at here.
    start_desktop_login(handle, start_target(row.query), ListenerTimings{.lifetime = 0ms});
    auto const opened = opened_address();
    // A provider pair is added only for microsoft, so two pairs without it and three with it;
    // another provider such as github is dropped.
    ASSERT_EQ(opened.pairs.size(), row.with_provider ? 3U : 2U);
    auto const& [ch_name, ch] = opened.pairs[0];
    auto const& [port_name, port] = opened.pairs[1];
    EXPECT_EQ(ch_name, "ch");
    EXPECT_EQ(ch.size(), 43U);
    EXPECT_TRUE(is_base64url(ch)) << ch;
    EXPECT_EQ(port_name, "port");
    // Comparing the text with the number re-rendered catches leading zeros, signs or spaces that
    // stoul would accept.
    EXPECT_EQ(port, std::to_string(opened.port));  // decimal, no leading zeros
    // Zero would mean no bound port was reported.
    EXPECT_NE(opened.port, 0);
    EXPECT_EQ(opened.address, on_service("/desktop-login?ch=" + ch + "&port=" + port +
                                         (row.with_provider ? "&provider=microsoft" : "")));
  }
}

// A 10-second lifetime keeps both listeners open while the test connects to them, so their ports
// must differ and each start must draw its own challenge.
TEST_F(SignInStart, TwoStartsRunTwoListenersEachFinishingWithItsOwnVerifier) {
  start_desktop_login(handle, start_target(""), ListenerTimings{.lifetime = 10s});
  auto const first = opened_address();
  fake.clear_operations();
  start_desktop_login(handle, start_target("?provider=microsoft"), ListenerTimings{.lifetime = 10s});
  auto const second = opened_address();
  ASSERT_FALSE(first.pairs.empty());
  ASSERT_FALSE(second.pairs.empty());
  EXPECT_NE(first.port, second.port);
  EXPECT_NE(first.pairs[0].second, second.pairs[0].second);
  fake.clear_operations();

  // The browser comes back to each port with its own code.
  std::string const code_a = test::code_of_length(24);
  std::string const code_b = test::code_of_length(48);
  std::string const signed_in = std::string(SIGNED_IN_HEADER) + std::string(SIGNED_IN_PAGE);
  // The second listener is answered first, so the finishes arrive in the reverse of start order;
  // this shows each listener keeps its own verifier regardless of which finishes first.
  EXPECT_EQ(test::exchange(second.port, "GET /cb?code=" + code_b + " HTTP/1.1\r\n\r\n"), signed_in);
  EXPECT_EQ(test::exchange(first.port, "GET /cb?code=" + code_a + " HTTP/1.1\r\n\r\n"), signed_in);
  // Waits from the test thread until the fake reports the expected posted count, then runs that
  // posted work so the webview navigations appear in the operation log.
  ASSERT_TRUE(test::wait_until([&] { return fake.posted_count() == 8; }));
  fake.run_posted();

  // Each finish carries its code and a verifier whose S256 is its challenge.
  std::vector<std::string> finishes;
  for (auto const& op : fake.operations()) {
    if (op.name == "navigate_webview") finishes.push_back(op.detail);
  }
  ASSERT_EQ(finishes.size(), 2U);
  struct Expect {
    char const* name;
    std::string const& finish;
    std::string const& code;
    std::string const& challenge;
  };
  // finishes[0] belongs to the second start because its callback was answered first.
  Expect const expects[] = {{"second start", finishes[0], code_b, second.pairs[0].second},
                            {"first start", finishes[1], code_a, first.pairs[0].second}};
  std::vector<std::string> verifiers;
  for (auto const& e : expects) {
    SCOPED_TRACE(e.name);
    std::string const prefix = on_service("/desktop-finish#c=" + e.code + "&v=");
    ASSERT_TRUE(e.finish.starts_with(prefix)) << e.finish;
    std::string const verifier = e.finish.substr(prefix.size());
    EXPECT_EQ(verifier.size(), 43U);
    EXPECT_TRUE(is_base64url(verifier));
    // Hashing the returned verifier must reproduce the challenge that start put in its login
    // address, which ties each finish to its own start.
    EXPECT_EQ(challenge_of(verifier), e.challenge);
    verifiers.push_back(verifier);
  }
  EXPECT_NE(verifiers[0], verifiers[1]);
  // Both listeners have ended.
  EXPECT_TRUE(test::wait_until([&] { return test::is_refused(first.port) && test::is_refused(second.port); }));
}

// The fake records the failed open_in_browser call, so the address is still readable; the listener
// bound for it must already be closed and nothing posted.
TEST_F(SignInStart, ABrowserThatCannotOpenLeavesNoListener) {
  fake.set_failure("open_in_browser", "no browser");
  start_desktop_login(handle, start_target(""));
  auto const opened = opened_address();
  ASSERT_NE(opened.port, 0);
  EXPECT_TRUE(test::is_refused(opened.port));
  EXPECT_EQ(fake.posted_count(), 0U);
}

// Lowers the descriptor limit to the lowest free descriptor: no new socket.
void use_up_descriptors() {
  // POSIX open returns the lowest unused descriptor; closing it again leaves that number free but
  // makes it the limit, so any descriptor at or above it is refused.
  int const lowest_free = ::open("/dev/null", O_RDONLY);
  ::close(lowest_free);
  // Soft and hard limits are both set, so the process cannot raise them back; this is why it runs
  // only inside the death-test child.
  rlimit const limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The loopback interface unusable: with no descriptor left, the socket cannot
// be made, and the start does nothing visible.
TEST_F(SignInStart, WithNoSocketAvailableNothingHappens) {
  // The threadsafe style re-runs the test binary for the child, so the lowered limit and the start
  // happen in a separate process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::_Exit skips destructors and atexit handlers, reporting 0 only when the start logged no
  // operation and posted nothing.
  EXPECT_EXIT(
      {
        use_up_descriptors();
        start_desktop_login(handle, start_target("?provider=microsoft"));
        std::_Exit(fake.operations().empty() && fake.posted_count() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

#if !VARNEL_TEST_UNDER_ASAN
// No room for a thread's stack: the start ends the process with the message.
TEST_F(SignInStart, AListenerThreadThatCannotStartEndsTheProcess) {
  // The child process limits its own address space, so the parent test run keeps its normal
  // limits.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        // Room for small allocations, none for a thread's stack.
        test::limit_address_space_to_current_plus(1 << 20);
        start_desktop_login(handle, start_target(""));
      },
      "failed to spawn thread: .*os error");
}
#endif

}  // namespace
}  // namespace varnel
