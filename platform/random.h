#pragma once
// Bytes from the operating system's random generator.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace varnel::platform {

// Fills `out` from getrandom(2); when that is unavailable or fails, from
// /dev/urandom. On Windows from BCryptGenRandom with the system-preferred
// generator; when that reports an error, from RtlGenRandom. The error names
// what failed when neither source works.
[[nodiscard]] Outcome<> random_bytes(std::span<std::uint8_t> out);

}  // namespace varnel::platform
