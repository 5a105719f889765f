#pragma once
// What the sign-in tests share: a browser-like loopback client and waiting for
// a detached thread's effect (addresses on the service origin come with
// tests/support/addresses.h).

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/socket.h"
#include "tests/support/addresses.h"

// Whether AddressSanitizer is built in (its shadow memory rules out caps on
// the address space).
#if defined(__SANITIZE_ADDRESS__)
#define VARNEL_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef VARNEL_TEST_UNDER_ASAN
#define VARNEL_TEST_UNDER_ASAN 0
#endif

namespace varnel::test {

// Connects to 127.0.0.1:`port`, sends `request` (nothing when empty), then
// reads the reply until the listener closes the connection. A reset after
// the reply (the listener closes with unread request bytes) also ends it.
inline std::string exchange(std::uint16_t port, std::string_view request) {
  auto client = platform::connect_loopback(port);
  if (!client) return "<connect failed: " + client.error() + ">";
  if (!request.empty()) (void)platform::send_all(*client, request);
  std::string reply;
  std::array<std::uint8_t, 2048> buffer{};
  for (;;) {
    auto got = platform::receive_once(*client, buffer);
    if (!got || *got == 0) break;
    reply.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  return reply;
}

// Whether a connection to the port is refused (nothing listens there).
inline bool is_refused(std::uint16_t port) { return !platform::connect_loopback(port).has_value(); }

// Polls `done` every millisecond until it holds or `limit` has passed.
inline bool wait_until(std::function<bool()> const& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto const until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A code of `length` bytes of the allowed alphabet.
inline std::string code_of_length(std::size_t length) {
  static constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string code;
  for (std::size_t i = 0; i < length; ++i) code += ALPHABET[i % ALPHABET.size()];
  return code;
}

// Caps the process's address space a little above what it maps now, so that
// small allocations still work but a thread's stack cannot be mapped.
inline void limit_address_space_to_current_plus(std::size_t bytes) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  auto const cap = static_cast<rlim_t>(pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + bytes);
  rlimit const limit{cap, cap};
  ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace varnel::test
