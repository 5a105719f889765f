#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/socket.h"
#include "platform/text_win32.h"

namespace varnel::platform {

namespace {

std::string describe(char const* what, int error) {
  return std::string(what) + ": " + win32::system_message(static_cast<unsigned long>(error)) + " (os error " +
         std::to_string(error) + ")";
}

std::string last_error(char const* what) { return describe(what, WSAGetLastError()); }

// Winsock is started once for the process, on first use, and never stopped:
// sockets may be in use on any thread until the process ends.
Outcome<> start_winsock() {
  static int const error = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (error != 0) return Err{describe("WSAStartup", error)};
  return Ok{};
}

// A TCP socket that child processes do not inherit. Overlapped, as socket()
// makes them, which SO_RCVTIMEO needs.
Outcome<Socket> new_tcp_socket() {
  if (auto started = start_winsock(); !started) return Err{started.error()};
  Socket socket(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                           WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (!socket.valid()) return Err{last_error("socket")};
  return socket;
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

Outcome<> set_non_blocking(SocketHandle handle, bool non_blocking) {
  u_long mode = non_blocking ? 1 : 0;
  // FIONBIO is spelled as an unsigned number with the top bit set;
  // ioctlsocket takes the same bits as a long.
  if (ioctlsocket(handle, static_cast<long>(FIONBIO), &mode) != 0) return Err{last_error("ioctlsocket")};
  return Ok{};
}

}  // namespace

void Socket::close() {
  if (handle_ != NO_SOCKET) closesocket(handle_);
  handle_ = NO_SOCKET;
}

Outcome<Socket> listen_loopback(std::uint16_t port, int backlog) {
  auto socket = new_tcp_socket();
  if (!socket) return socket;
  // Without this another program could bind the same port with SO_REUSEADDR
  // and take connections meant for this one.
  BOOL const exclusive = TRUE;
  if (setsockopt(socket->handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char const*>(&exclusive),
                 sizeof exclusive) != 0) {
    return Err{last_error("setsockopt")};
  }
  sockaddr_in const address = loopback(port);
  if (bind(socket->handle(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
    return Err{last_error("bind")};
  if (listen(socket->handle(), backlog) != 0) return Err{last_error("listen")};
  return socket;
}

Outcome<std::uint16_t> local_port(Socket const& socket) {
  sockaddr_in address{};
  int length = sizeof address;
  if (getsockname(socket.handle(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return Err{last_error("getsockname")};
  if (address.sin_family != AF_INET) return Err{std::string("getsockname: not an IPv4 address")};
  return std::uint16_t{ntohs(address.sin_port)};
}

Outcome<> set_blocking(Socket const& socket, Blocking mode) {
  return set_non_blocking(socket.handle(), mode == Blocking::no);
}

Outcome<Socket> accept_connection(Socket const& listener) {
  Socket connection(accept(listener.handle(), nullptr, nullptr));
  if (!connection.valid()) return Err{last_error("accept")};
  // An accepted socket takes the listener's mode; a connection starts in
  // blocking mode whatever the listener's.
  if (auto blocking = set_non_blocking(connection.handle(), false); !blocking) return Err{blocking.error()};
  return connection;
}

Outcome<> set_receive_timeout(Socket const& socket, std::chrono::milliseconds timeout) {
  // Winsock takes the time-out as a DWORD of milliseconds; 0 waits for ever,
  // as on POSIX.
  auto const count = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, MAXDWORD);
  DWORD const milliseconds = static_cast<DWORD>(count);
  if (setsockopt(socket.handle(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char const*>(&milliseconds),
                 sizeof milliseconds) != 0) {
    return Err{last_error("setsockopt")};
  }
  return Ok{};
}

Outcome<std::size_t> receive_once(Socket const& socket, std::span<std::uint8_t> out) {
  int const size = static_cast<int>(std::min<std::size_t>(out.size(), INT_MAX));
  int const n = recv(socket.handle(), reinterpret_cast<char*>(out.data()), size, 0);
  if (n == SOCKET_ERROR) return Err{last_error("recv")};
  return static_cast<std::size_t>(n);
}

Outcome<> send_all(Socket const& socket, std::span<std::uint8_t const> bytes) {
  while (!bytes.empty()) {
    int const size = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    int const n = send(socket.handle(), reinterpret_cast<char const*>(bytes.data()), size, 0);
    if (n == SOCKET_ERROR) return Err{last_error("send")};
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return Ok{};
}

Outcome<> send_all(Socket const& socket, std::string_view bytes) {
  return send_all(socket, std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

Outcome<Socket> connect_loopback(std::uint16_t port) {
  auto socket = new_tcp_socket();
  if (!socket) return socket;
  sockaddr_in const address = loopback(port);
  if (connect(socket->handle(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
    return Err{last_error("connect")};
  return socket;
}

}  // namespace varnel::platform
