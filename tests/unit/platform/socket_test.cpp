/*
 * Exercises the loopback socket services against the running system: listening on a port the
 * system picks, reading that port back, connecting, accepting, sending, receiving, switching
 * blocking mode, receive time-outs and closing. Each test builds its own listener, and a client
 * and an accepted server socket where it needs them. Failures come back as error values that carry
 * text, which is streamed into the assertion messages.
 */
#include "platform/socket.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <cerrno>
#endif

#include <array>
#include <chrono>
#include <string>
#include <thread>

namespace varnel::platform {
namespace {

TEST(Socket, LoopbackRoundTripOnASystemChosenPort) {
  auto listener = listen_loopback(0, 128);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  auto port = local_port(listener.value());
  ASSERT_TRUE(port.has_value()) << port.error();
  // Port 0 asks the system to choose, so local_port must report the port actually bound, never the
  // 0 requested.
  EXPECT_NE(port.value(), 0);

  auto client = connect_loopback(port.value());
  ASSERT_TRUE(client.has_value()) << client.error();
  auto server = accept_connection(listener.value());
  ASSERT_TRUE(server.has_value()) << server.error();

  ASSERT_TRUE(send_all(client.value(), std::string_view("GET /cb HTTP/1.1\r\n")).has_value());
  std::array<std::uint8_t, 64> buffer{};
  // One receive is expected to return the whole 18-byte request line. got holds the byte count
  // used to cut the buffer.
  auto got = receive_once(server.value(), buffer);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got.value())), "GET /cb HTTP/1.1\r\n");
}

TEST(Socket, NonBlockingAcceptWithNobodyWaitingIsAnError) {
  auto listener = listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  // With no client waiting, a non-blocking accept returns an error at once instead of waiting.
  ASSERT_TRUE(set_blocking(listener.value(), Blocking::no).has_value());
  EXPECT_FALSE(accept_connection(listener.value()).has_value());
}

TEST(Socket, PortInUseIsRefusedWithTheSystemsError) {
  auto first = listen_loopback(0, 1);
  ASSERT_TRUE(first.has_value());
  // Binding the port the first listener holds must fail. The text starts with the failing call,
  // "bind: ", and ends with the numeric code, EADDRINUSE or WSAEADDRINUSE.
  auto second = listen_loopback(local_port(first.value()).value(), 1);
  ASSERT_FALSE(second.has_value());
#if defined(_WIN32)
  std::string const code = std::to_string(WSAEADDRINUSE);
#else
  std::string const code = std::to_string(EADDRINUSE);
#endif
  EXPECT_TRUE(second.error().starts_with("bind: ")) << second.error();
  EXPECT_TRUE(second.error().ends_with(" (os error " + code + ")")) << second.error();
}

TEST(Socket, ConnectionFromANonBlockingListenerBlocks) {
  auto listener = listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  ASSERT_TRUE(set_blocking(listener.value(), Blocking::no).has_value());
  auto client = connect_loopback(local_port(listener.value()).value());
  ASSERT_TRUE(client.has_value());
  // The connection may take a moment to reach the non-blocking accept.
  auto server = accept_connection(listener.value());
  // Polls up to 100 times at 10 ms, about one second in all.
  for (int i = 0; i < 100 && !server.has_value(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server = accept_connection(listener.value());
  }
  ASSERT_TRUE(server.has_value()) << server.error();
  // A blocking receive waits for its time-out; a non-blocking one would
  // fail at once.
  ASSERT_TRUE(set_receive_timeout(server.value(), std::chrono::milliseconds(300)).has_value());
  std::array<std::uint8_t, 16> buffer{};
  auto const started = std::chrono::steady_clock::now();
  EXPECT_FALSE(receive_once(server.value(), buffer).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
}

TEST(Socket, ReceiveTimesOutOnASilentPeer) {
  auto listener = listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  auto client = connect_loopback(local_port(listener.value()).value());
  ASSERT_TRUE(client.has_value());
  auto server = accept_connection(listener.value());
  ASSERT_TRUE(server.has_value());
  // The client never sends, so the receive ends in failure after 50 ms instead of waiting forever.
  ASSERT_TRUE(set_receive_timeout(server.value(), std::chrono::milliseconds(50)).has_value());
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_FALSE(receive_once(server.value(), buffer).has_value());
}

TEST(Socket, SendToAClosedPeerFailsWithoutKillingTheProcess) {
  auto listener = listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  auto client = connect_loopback(local_port(listener.value()).value());
  auto server = accept_connection(listener.value());
  ASSERT_TRUE(client.has_value() && server.has_value());
  client.value().close();
  // Writes that fit the send buffer: the first may be buffered, a later one
  // meets the reset. (Under wine 8 a blocking send larger than the buffer
  // never returns once the peer has reset.)
  std::string const big(1 << 16, 'x');
  bool failed = false;
  // Up to 50 sends of 64 KiB each; the loop stops at the first failure. Returning from the loop
  // shows the failure came back as a value, not as the process ending.
  for (int i = 0; i < 50 && !failed; ++i) failed = !send_all(server.value(), big).has_value();
  EXPECT_TRUE(failed);
}

TEST(Socket, ClosedListenerRefusesConnections) {
  auto listener = listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  auto const port = local_port(listener.value()).value();
  // Once the listener is closed, connecting to its old port is refused.
  listener.value().close();
  EXPECT_FALSE(connect_loopback(port).has_value());
}

}  // namespace
}  // namespace varnel::platform
