#pragma once
// Bytes from the operating system's random generator.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace varnel::platform {

// Fills `out` from getrandom(2); when that is unavailable or fails, from
// /dev/urandom. The error names what failed when neither source works.
[[nodiscard]] Outcome<> random_bytes(std::span<std::uint8_t> out);

}  // namespace varnel::platform
