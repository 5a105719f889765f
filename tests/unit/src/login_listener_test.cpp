// The loopback sign-in listener over real loopback sockets, with shortened
// times, against the in-memory shell.

#include "src/login_listener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "main_window_fixture.h"
#include "shell/fake/fake.h"
#include "sign_in_test_support.h"
#include "src/main_window.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using shell::fake::Operation;
using test::code_of_length;
using test::on_service;

// The verifier is handed to the session unchanged and comes back after "&v=" in the finish address
// that finished_with expects; its text is never parsed here.
constexpr std::string_view VERIFIER = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// 32 bytes sits inside the 20 to 100 byte range that the request judge accepts, so this code
// passes on its own.
std::string const CODE = code_of_length(32);
// This is the exact reply to a valid callback: 124 header bytes then 766 page bytes, 890 in all,
// as checked further down.
std::string const SIGNED_IN_REPLY = std::string(SIGNED_IN_HEADER) + std::string(SIGNED_IN_PAGE);

// Short times: the lifetime only bounds a test that goes wrong.
constexpr ListenerTimings FAST{.lifetime = 10s, .accept_pause = 2ms, .receive_timeout = 200ms};

// The base fixture sets up the main window and clears the operations before each test. Each test
// then starts at most one listener thread at a time here; the sweep test starts one per row.
struct LoginListener : test::WithMainWindow {
  // Set by start from the port the kernel picked, because the socket is opened on port 0.
  std::uint16_t port = 0;
  std::thread thread;

  // A test that stops at a failed ASSERT never calls finish, and destroying a joinable std::thread
  // calls std::terminate; joining here waits for the listener to end on its own.
  void TearDown() override {
    if (thread.joinable()) thread.join();
  }

  // A session as the sign-in start builds it, on a thread the test can join.
  void start(ListenerTimings timings) {
    // Port 0 leaves the choice of a free loopback port to the system, so tests never collide on a
    // fixed port.
    auto socket = platform::listen_loopback(0, 128);
    // ASSERT inside a void helper only returns from start; no thread is made then, and TearDown
    // finds nothing to join.
    ASSERT_TRUE(socket) << socket.error();
    port = platform::local_port(*socket).value();
    // The session takes the listening socket out of the result; the listener thread moves the
    // session into desktop_login_listener, so the socket closes when that call ends.
    auto session = std::make_shared<DesktopLoginSession>(
        DesktopLoginSession{std::string(VERIFIER), handle, std::move(socket).value()});
    // The timings are captured by value, so the test's own copy plays no further part.
    thread = std::thread([session, timings] { desktop_login_listener(std::move(*session), timings); });
  }

  // Waits for the thread, then runs what it posted to the event loop.
  std::vector<Operation> finish() {
    // Joining first means everything the listener posted is already queued; run_posted then
    // applies it on the test thread, as the event loop would.
    thread.join();
    fake.run_posted();
    // These are only the operations since SetUp, or since the last clear_operations in a loop.
    return fake.operations();
  }

  // A successful callback yields four operations in this order: navigate "main" to /desktop-finish
  // with c=<code>&v=<verifier> in the fragment, then restore, show and focus it. For example, code
  // "abc" gives on_service("/desktop-finish#c=abc&v=" + VERIFIER).
  static std::vector<Operation> finished_with(std::string_view code) {
    return {{"navigate_webview", "main", on_service("/desktop-finish#c=" + std::string(code) + "&v=" +
                                                    std::string(VERIFIER))},
            {"restore_window", "main", ""},
            {"show_window", "main", ""},
            {"focus_window", "main", ""}};
  }
};

// One listener serves every row in turn, so each 404 must leave it accepting; only the final valid
// request ends it.
TEST_F(LoginListener, AnswersEveryOtherRequestWith404AndGoesOnUntilTheValidCallback) {
  start(FAST);
  struct Row {
    char const* name;
    std::string request;
  };
  // Each row is refused by the judge for a reason also pinned in the request tests. The plus row
  // fails because '+' decodes to a space, and the invalid-first row fails because only the first
  // code pair counts.
  Row const rows[] = {
      {"method in lower case", "get /cb?code=" + CODE + " HTTP/1.1\r\n\r\n"},
      {"another method", "POST /cb?code=" + CODE + " HTTP/1.1\r\n\r\n"},
      {"path with a final slash", "GET /cb/?code=" + CODE + " HTTP/1.1\r\n\r\n"},
      {"no query", "GET /cb HTTP/1.1\r\n\r\n"},
      {"only other pairs", "GET /cb?state=1 HTTP/1.1\r\n\r\n"},
      {"19-byte code", "GET /cb?code=" + code_of_length(19) + " HTTP/1.1\r\n\r\n"},
      {"101-byte code", "GET /cb?code=" + code_of_length(101) + " HTTP/1.1\r\n\r\n"},
      {"invalid first code, valid second", "GET /cb?code=x&code=" + CODE + " HTTP/1.1\r\n\r\n"},
      {"plus sign in the code", "GET /cb?code=" + code_of_length(10) + "+" + code_of_length(10) + " HTTP/1.1\r\n"},
      {"line cut inside the code", "GET /cb?code=" + code_of_length(19)},
  };
  // Both streams are captured across the whole exchange, so the checks below cover anything the
  // listener logged while it ran.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(test::exchange(port, row.request), NOT_FOUND_REPLY);
  }
  // Still listening: the valid callback gets the signed-in page.
  std::string const reply = test::exchange(port, "GET /cb?code=" + CODE + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // 124 + 766 = 890: the header and page sizes that the reply tests fix exactly.
  EXPECT_EQ(reply.size(), 124U + 766U);
  EXPECT_EQ(reply, SIGNED_IN_REPLY);
  // The valid callback ends the listener thread, so this join returns at once instead of waiting
  // out the 10 s lifetime.
  EXPECT_EQ(finish(), finished_with(CODE));
  // Nothing of the secrets went to a stream.
  std::string const written = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
  // No part of the verifier or the accepted code may appear in anything written to stdout or
  // stderr.
  EXPECT_EQ(written.find(VERIFIER), std::string::npos);
  EXPECT_EQ(written.find(CODE), std::string::npos);
  // The thread has ended and the port is closed: a second callback is refused.
  EXPECT_TRUE(test::is_refused(port));
}

// Each row gets a fresh listener, because a valid callback ends the one before it.
TEST_F(LoginListener, AcceptsTheCallbackInEachFormTheBrowserMaySend) {
  struct Row {
    char const* name;
    std::string request;
    std::string code;
  };
  // Added after the code, these 5000 bytes keep the request longer than one 4096-byte receive.
  std::string const long_pad(5000, 'p');
  // For the long row: 12 bytes of "GET /cb?pad=" plus 4048 'p' plus 6 bytes of "&code=" make 4066,
  // which leaves 30 of the 4096 bytes for the code. A 30-byte code is still within 20 to 100, so
  // it is accepted.
  Row const rows[] = {
      {"whole request with headers", "GET /cb?code=" + CODE + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", CODE},
      {"line cut short without a line feed", "GET /cb?code=" + code_of_length(25), code_of_length(25)},
      {"white space before GET", "\t GET /cb?code=" + CODE + " HTTP/1.1\r\n\r\n", CODE},
      {"dot segments resolving to /cb", "GET /a/../cb?code=" + CODE + " HTTP/1.1\r\n\r\n", CODE},
      {"20-byte code", "GET /cb?code=" + code_of_length(20) + " HTTP/1.1\r\n\r\n", code_of_length(20)},
      {"100-byte code", "GET /cb?code=" + code_of_length(100) + " HTTP/1.1\r\n\r\n", code_of_length(100)},
      {"two code pairs, the first counts", "GET /cb?code=" + CODE + "&code=" + code_of_length(50) + " HTTP/1.1\r\n",
       CODE},
      {"percent-encoded code", "GET /cb?code=%5F%2D" + code_of_length(20) + " HTTP/1.1\r\n\r\n",
       "_-" + code_of_length(20)},
      // One receive of at most 4096 bytes: the padding puts the buffer's end
      // 30 bytes into the code, so the code is cut there and still passes.
      {"request longer than one receive",
       "GET /cb?pad=" + std::string(4096 - 12 - 6 - 30, 'p') + "&code=" + code_of_length(100) + long_pad,
       code_of_length(30)},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // Clearing per row makes finish compare only this row's operations.
    fake.clear_operations();
    // Reassigning the thread member is only allowed because finish joined the previous one;
    // assigning over a joinable std::thread would call std::terminate.
    start(FAST);
    EXPECT_EQ(test::exchange(port, row.request), SIGNED_IN_REPLY);
    EXPECT_EQ(finish(), finished_with(row.code));
  }
}

TEST_F(LoginListener, ASilentPeerGets404AfterTheReceiveTimeoutAndTheListenerGoesOn) {
  start(FAST);
  auto const began = std::chrono::steady_clock::now();
  // An empty request sends nothing, so the listener can only answer once its 200 ms receive
  // timeout runs out.
  EXPECT_EQ(test::exchange(port, ""), NOT_FOUND_REPLY);
  // This is a lower bound only, with 20 ms of slack for timer granularity. It shows the 404 came
  // after about the timeout and not at once.
  EXPECT_GE(std::chrono::steady_clock::now() - began, FAST.receive_timeout - 20ms);
  EXPECT_EQ(test::exchange(port, "GET /cb?code=" + CODE + " HTTP/1.1\r\n\r\n"), SIGNED_IN_REPLY);
  EXPECT_EQ(finish(), finished_with(CODE));
}

// Shutting the write side tells the listener the peer sends nothing more; it still answers with a
// 404 and keeps listening.
TEST_F(LoginListener, APeerThatShutsWithoutSendingGets404) {
  start(FAST);
  auto client = platform::connect_loopback(port);
  ASSERT_TRUE(client);
  ::shutdown(client->handle(), SHUT_WR);
  std::array<std::uint8_t, 256> buffer{};
  // A single receive of up to 256 bytes is enough, because the 64-byte 404 reply is expected to
  // arrive whole.
  auto got = platform::receive_once(*client, buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got)), NOT_FOUND_REPLY);
  // The client is closed before the next exchange, so the listener's next accept gets the valid
  // callback.
  client->close();
  EXPECT_EQ(test::exchange(port, "GET /cb?code=" + CODE + " HTTP/1.1\r\n\r\n"), SIGNED_IN_REPLY);
  EXPECT_EQ(finish(), finished_with(CODE));
}

TEST_F(LoginListener, EndsQuietlyAtTheDeadlineAndClosesThePort) {
  // With no connection ever made, the listener returns once the 100 ms lifetime passes, having
  // posted nothing.
  start(ListenerTimings{.lifetime = 100ms, .accept_pause = 10ms, .receive_timeout = 200ms});
  // finish blocks about the lifetime; with nothing posted, no operation is recorded.
  EXPECT_TRUE(finish().empty());
  EXPECT_EQ(fake.posted_count(), 0U);
  // The listening socket is closed when the listener ends, so a new connection is refused.
  EXPECT_TRUE(test::is_refused(port));
}

TEST_F(LoginListener, AConnectionAcceptedBeforeTheDeadlineIsServedToItsEnd) {
  // The 2 s receive timeout outlasts the 400 ms sleep below, so the open connection is not dropped
  // while the 200 ms lifetime runs out.
  start(ListenerTimings{.lifetime = 200ms, .accept_pause = 2ms, .receive_timeout = 2s});
  auto client = platform::connect_loopback(port);
  ASSERT_TRUE(client);
  std::this_thread::sleep_for(400ms);  // accepted within a pause; the deadline passes meanwhile
  ASSERT_TRUE(platform::send_all(*client, "GET /cb?code=" + CODE + " HTTP/1.1\r\n\r\n"));
  std::string reply;
  std::array<std::uint8_t, 2048> buffer{};
  // The reply is read until the peer closes (zero bytes) or a receive fails, since the 890 bytes
  // may arrive in several pieces.
  for (auto got = platform::receive_once(*client, buffer); got && *got > 0; got = platform::receive_once(*client, buffer))
    reply.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
  EXPECT_EQ(reply, SIGNED_IN_REPLY);
  EXPECT_EQ(finish(), finished_with(CODE));
}

// The client sends the callback and is destroyed at the end of the block without reading. The
// sign-in must finish even though nobody reads the reply.
TEST_F(LoginListener, ABrowserThatLeavesBeforeTheReplyStillFinishesTheSignIn) {
  start(FAST);
  {
    auto client = platform::connect_loopback(port);
    ASSERT_TRUE(client);
    ASSERT_TRUE(platform::send_all(*client, "GET /cb?code=" + CODE + " HTTP/1.1\r\n\r\n"));
  }  // closed without reading
  EXPECT_EQ(finish(), finished_with(CODE));
}

// The main window is closed before the callback. The browser still gets the signed-in page, but
// the finish steps find no window, so no operation is recorded.
TEST_F(LoginListener, WithTheMainWindowGoneTheBrowserStillGetsThePage) {
  fake.close_window("main");
  start(FAST);
  EXPECT_EQ(test::exchange(port, "GET /cb?code=" + CODE + " HTTP/1.1\r\n\r\n"), SIGNED_IN_REPLY);
  EXPECT_TRUE(finish().empty());
}

// This builds its own app without the fixture. Closing the session, with no listener ever started,
// must release its socket so that the port refuses connections.
TEST(CloseDesktopLogin, ClosesTheSocket) {
  auto app = shell::fake::build_app();
  auto socket = platform::listen_loopback(0, 128);
  ASSERT_TRUE(socket);
  std::uint16_t const port = platform::local_port(*socket).value();
  close_desktop_login(DesktopLoginSession{std::string(VERIFIER), app.handle(), std::move(socket).value()});
  EXPECT_TRUE(test::is_refused(port));
}

}  // namespace
}  // namespace varnel
