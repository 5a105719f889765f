#include "platform/socket.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace varnel::platform {
namespace {

TEST(Socket, LoopbackRoundTripOnASystemChosenPort) {
  auto listener = listen_loopback(0, 128);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  auto port = local_port(listener.value());
  ASSERT_TRUE(port.has_value()) << port.error();
  EXPECT_NE(port.value(), 0);

  auto client = connect_loopback(port.value());
  ASSERT_TRUE(client.has_value()) << client.error();
  auto server = accept_connection(listener.value());
  ASSERT_TRUE(server.has_value()) << server.error();

  ASSERT_TRUE(send_all(client.value(), std::string_view("GET /cb HTTP/1.1\r\n")).has_value());
  std::array<std::uint8_t, 64> buffer{};
  auto got = receive_once(server.value(), buffer);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got.value())), "GET /cb HTTP/1.1\r\n");
}

TEST(Socket, NonBlockingAcceptWithNobodyWaitingIsAnError) {
  auto listener = listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  ASSERT_TRUE(set_blocking(listener.value(), Blocking::no).has_value());
  EXPECT_FALSE(accept_connection(listener.value()).has_value());
}

TEST(Socket, ReceiveTimesOutOnASilentPeer) {
  auto listener = listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  auto client = connect_loopback(local_port(listener.value()).value());
  ASSERT_TRUE(client.has_value());
  auto server = accept_connection(listener.value());
  ASSERT_TRUE(server.has_value());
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
  std::string const big(1 << 20, 'x');
  // The first send may be buffered; a later one meets the reset.
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) failed = !send_all(server.value(), big).has_value();
  EXPECT_TRUE(failed);
}

TEST(Socket, ClosedListenerRefusesConnections) {
  auto listener = listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  auto const port = local_port(listener.value()).value();
  listener.value().close();
  EXPECT_FALSE(connect_loopback(port).has_value());
}

}  // namespace
}  // namespace varnel::platform
