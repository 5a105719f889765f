#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnel::platform {

namespace {

std::string last_error(char const* what) {
  // errno is copied first because building the string may change it; the result reads "bind:
  // <message> (os error <n>)".
  int const e = errno;
  return std::string(what) + ": " + std::strerror(e) + " (os error " + std::to_string(e) + ")";
}

// Port 0 asks the system for a free port, which local_port then reads back.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

void Socket::close() {
  if (handle_ != NO_SOCKET) ::close(handle_);
  // Resetting the handle makes a second close do nothing instead of closing a descriptor number
  // the system may have handed out again.
  handle_ = NO_SOCKET;
}

Outcome<Socket> listen_loopback(std::uint16_t port, int backlog) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return Err{last_error("socket")};
  sockaddr_in const address = loopback(port);
  if (::bind(socket.handle(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
    return Err{last_error("bind")};
  if (::listen(socket.handle(), backlog) != 0) return Err{last_error("listen")};
  return socket;
}

Outcome<std::uint16_t> local_port(Socket const& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket.handle(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return Err{last_error("getsockname")};
  if (address.sin_family != AF_INET) return Err{std::string("getsockname: not an IPv4 address")};
  return std::uint16_t{ntohs(address.sin_port)};
}

Outcome<> set_blocking(Socket const& socket, Blocking mode) {
  int const flags = ::fcntl(socket.handle(), F_GETFL, 0);
  if (flags < 0) return Err{last_error("fcntl")};
  // Only O_NONBLOCK changes; every other file status flag is written back as it was read.
  int const wanted = mode == Blocking::no ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(socket.handle(), F_SETFL, wanted) != 0) return Err{last_error("fcntl")};
  return Ok{};
}

Outcome<Socket> accept_connection(Socket const& listener) {
  // accept4 without SOCK_NONBLOCK: the connection starts in blocking mode
  // whatever the listener's mode.
  int const fd = ::accept4(listener.handle(), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return Err{last_error("accept")};
  return Socket(fd);
}

Outcome<> set_receive_timeout(Socket const& socket, std::chrono::milliseconds timeout) {
  timeval tv{};
  // Milliseconds split into seconds and microseconds: 2500 ms gives tv_sec 2 and tv_usec 500000; 0
  // lets receives wait without limit.
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(socket.handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return Err{last_error("setsockopt")};
  return Ok{};
}

Outcome<std::size_t> receive_once(Socket const& socket, std::span<std::uint8_t> out) {
  while (true) {
    ssize_t const n = ::recv(socket.handle(), out.data(), out.size(), 0);
    // 0 means the peer closed its end; a receive time-out that expires shows up as an error from
    // recv.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Err{last_error("recv")};
  }
}

Outcome<> send_all(Socket const& socket, std::span<std::uint8_t const> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL: a peer that went away must not kill the process.
    ssize_t const n = ::send(socket.handle(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err{last_error("send")};
    }
    // send may take fewer bytes than offered, so the loop resumes at the first byte not yet sent.
    done += static_cast<std::size_t>(n);
  }
  return Ok{};
}

Outcome<> send_all(Socket const& socket, std::string_view bytes) {
  return send_all(socket, std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

Outcome<Socket> connect_loopback(std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return Err{last_error("socket")};
  sockaddr_in const address = loopback(port);
  while (::connect(socket.handle(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
    if (errno != EINTR) return Err{last_error("connect")};
  }
  return socket;
}

}  // namespace varnel::platform
