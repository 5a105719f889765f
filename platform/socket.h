#pragma once
// TCP sockets on the loopback address, for the sign-in listener. Each Socket
// owns one descriptor and closes it when dropped.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace varnel::platform {

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(Socket const&) = delete;
  Socket& operator=(Socket const&) = delete;
  ~Socket() { close(); }

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close();

 private:
  int fd_ = -1;
};

// A TCP socket bound to 127.0.0.1 at `port` (0: the system picks one) and
// listening with `backlog`.
[[nodiscard]] Outcome<Socket> listen_loopback(std::uint16_t port, int backlog);

// The port a bound socket has.
[[nodiscard]] Outcome<std::uint16_t> local_port(Socket const& socket);

enum class Blocking { yes, no };
[[nodiscard]] Outcome<> set_blocking(Socket const& socket, Blocking mode);

// Accepts one waiting connection; on a non-blocking listener with nobody
// waiting this is an error like any other.
[[nodiscard]] Outcome<Socket> accept_connection(Socket const& listener);

[[nodiscard]] Outcome<> set_receive_timeout(Socket const& socket, std::chrono::milliseconds timeout);

// One receive of at most out.size() bytes; the count received, 0 when the
// peer has shut its side.
[[nodiscard]] Outcome<std::size_t> receive_once(Socket const& socket, std::span<std::uint8_t> out);

// Sends every byte, or stops at the first error.
[[nodiscard]] Outcome<> send_all(Socket const& socket, std::span<std::uint8_t const> bytes);
[[nodiscard]] Outcome<> send_all(Socket const& socket, std::string_view bytes);

// A blocking TCP connection to 127.0.0.1 at `port` (for tests and tools).
[[nodiscard]] Outcome<Socket> connect_loopback(std::uint16_t port);

}  // namespace varnel::platform
