/*
 * Fills a buffer from the preferred generator in pieces no larger than a ULONG holds. If any piece
 * reports an NTSTATUS error, the whole buffer is filled again from the fallback. If that fails
 * too, the error gives the last status in hex together with the fallback's system message. The
 * generators are passed in as a struct of function pointers, so random_bytes runs with any such
 * pair. The overload without that argument passes the system pair, which is kept in a
 * function-local static.
 */
#include "platform/random_win32.h"

#include <windows.h>
// windows.h first: these need its types.
#include <bcrypt.h>
#include <ntsecapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/random.h"
#include "platform/text_win32.h"

namespace varnel::platform {

namespace win32 {

namespace {

long preferred_generator(std::uint8_t* buffer, unsigned long size) {
  return BCryptGenRandom(nullptr, buffer, size, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
}

bool fallback_generator(std::uint8_t* buffer, unsigned long size) { return RtlGenRandom(buffer, size) != FALSE; }

// Whether an NTSTATUS is an error: both severity bits set (warnings and
// informational statuses are not).
bool is_error(long status) { return (static_cast<unsigned long>(status) >> 30U) == 3U; }

// Runs `generate` over `out` in pieces the ULONG size takes.
template <typename Generate>
bool in_pieces(std::span<std::uint8_t> out, Generate generate) {
  // This is the largest ULONG. A 5 GiB buffer, for example, goes as 4294967295 bytes and then
  // 1073741825.
  constexpr std::size_t most = 0xFFFF'FFFFU;
  while (!out.empty()) {
    std::size_t const size = std::min(out.size(), most);
    if (!generate(out.data(), static_cast<unsigned long>(size))) return false;
    out = out.subspan(size);
  }
  return true;
}

}  // namespace

RandomGenerators const& system_random_generators() {
  static RandomGenerators const generators{preferred_generator, fallback_generator};
  return generators;
}

Outcome<> random_bytes(std::span<std::uint8_t> out, RandomGenerators const& generators) {
  long status = 0;
  if (in_pieces(out, [&](std::uint8_t* buffer, unsigned long size) {
        // Only the last call's status is kept; it belongs to the piece that failed, which ended
        // the loop.
        status = generators.preferred(buffer, size);
        return !is_error(status);
      })) {
    return Ok{};
  }
  unsigned long fallback_error = 0;
  if (in_pieces(out, [&](std::uint8_t* buffer, unsigned long size) {
        // It is cleared first, so a failure that sets no error leaves 0 and the report then says
        // only "failed".
        SetLastError(0);
        if (generators.fallback(buffer, size)) return true;
        fallback_error = GetLastError();
        return false;
      })) {
    return Ok{};
  }
  char hex[16];
  // The status is printed as eight uppercase hex digits, which fits in the 16-byte buffer with its
  // prefix and terminator.
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(status));
  return Err{std::string("BCryptGenRandom: NTSTATUS ") + hex + "; RtlGenRandom: " +
             (fallback_error != 0 ? system_message(fallback_error) + " (os error " + std::to_string(fallback_error) + ")"
                                  : std::string("failed"))};
}

}  // namespace win32

Outcome<> random_bytes(std::span<std::uint8_t> out) {
  return win32::random_bytes(out, win32::system_random_generators());
}

}  // namespace varnel::platform
