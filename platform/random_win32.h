#pragma once
// The Windows random source with its two generators passed in, so that the
// order and the failure report can be tried with generators that fail.

#include <cstdint>
#include <span>

#include "base/result.h"

namespace varnel::platform::win32 {

struct RandomGenerators {
  // BCryptGenRandom's shape: fills the buffer, gives an NTSTATUS.
  long (*preferred)(std::uint8_t* buffer, unsigned long size);
  // RtlGenRandom's shape: fills the buffer, gives whether it did.
  bool (*fallback)(std::uint8_t* buffer, unsigned long size);
};

// The system's generators: BCryptGenRandom with the system-preferred
// generator, and RtlGenRandom (SystemFunction036).
[[nodiscard]] RandomGenerators const& system_random_generators();

// Fills `out` from `preferred`; when it reports an error (an NTSTATUS whose
// two severity bits are both set), from `fallback`. When that fails too, the
// error names both: "BCryptGenRandom: NTSTATUS 0x...; RtlGenRandom: <the
// system's text>".
[[nodiscard]] Outcome<> random_bytes(std::span<std::uint8_t> out, RandomGenerators const& generators);

}  // namespace varnel::platform::win32
