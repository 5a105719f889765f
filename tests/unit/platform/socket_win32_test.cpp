// What the loopback listener guarantees on Windows beyond the portable
// cases: its port is its own.

#include "platform/socket.h"

#include <winsock2.h>

#include <gtest/gtest.h>

namespace varnel::platform {
namespace {

TEST(WindowsSocket, NoOtherSocketTakesTheListenersPortEvenWithReuse) {
  auto listener = listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  // Winsock is started by the listener above.
  SOCKET const other = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(other, INVALID_SOCKET);
  BOOL const reuse = TRUE;
  ASSERT_EQ(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char const*>(&reuse), sizeof reuse), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(local_port(listener.value()).value());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(bind(other, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
  EXPECT_EQ(WSAGetLastError(), WSAEACCES);
  closesocket(other);
}

}  // namespace
}  // namespace varnel::platform
