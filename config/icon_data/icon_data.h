#pragma once
// The application icon group that the executable carries: the bytes of
// icons/icon.ico, compiled in as a constant array when the program is built
// (config/icon_data/embed_bytes.cmake writes the definition).

#include <cstdint>
#include <span>

namespace varnel::config {

// The embedded ICO file, valid for the life of the process.
[[nodiscard]] std::span<std::uint8_t const> app_icon_group();

}  // namespace varnel::config
