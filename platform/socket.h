#pragma once
// TCP sockets on the loopback address, for the sign-in listener. Each Socket
// owns one descriptor (on Windows, one Winsock socket) and closes it when
// dropped. Errors are texts "<call>: <system text> (os error <number>)".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace varnel::platform {

#if defined(_WIN32)
// A Winsock SOCKET, whose invalid value INVALID_SOCKET has every bit set.
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle NO_SOCKET = ~SocketHandle{0};
#else
// A file descriptor.
using SocketHandle = int;
inline constexpr SocketHandle NO_SOCKET = -1;
#endif

class Socket {
 public:
  Socket() = default;
  explicit Socket(SocketHandle handle) : handle_(handle) {}
  Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, NO_SOCKET)) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, NO_SOCKET);
    }
    return *this;
  }
  Socket(Socket const&) = delete;
  Socket& operator=(Socket const&) = delete;
  ~Socket() { close(); }

  bool valid() const { return handle_ != NO_SOCKET; }
  SocketHandle handle() const { return handle_; }
  void close();

 private:
  SocketHandle handle_ = NO_SOCKET;
};

// A TCP socket bound to 127.0.0.1 at `port` (0: the system picks one) and
// listening with `backlog`. On Windows the port is the socket's alone: no
// other socket may bind it, not even with SO_REUSEADDR.
[[nodiscard]] Outcome<Socket> listen_loopback(std::uint16_t port, int backlog);

// The port a bound socket has.
[[nodiscard]] Outcome<std::uint16_t> local_port(Socket const& socket);

enum class Blocking { yes, no };
[[nodiscard]] Outcome<> set_blocking(Socket const& socket, Blocking mode);

// Accepts one waiting connection, in blocking mode whatever the listener's
// mode; on a non-blocking listener with nobody waiting this is an error like
// any other.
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
