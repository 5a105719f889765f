#pragma once
// What a later launch hands to the running instance on Windows, and the names
// the two find each other by. Plain C++ (no Windows header), so the message
// format is checked on its own.
//
// The message is one WM_COPYDATA whose dwData is HAND_OVER_TAG and whose
// bytes are a sequence of fields, each a 32-bit little-endian byte count
// followed by that many bytes of UTF-8: the working directory first, then
// the arguments in order, the program's path first. The fields fill the
// bytes exactly. Anything else (another tag, a count past the end, bytes
// left over, no field at all, text that is not UTF-8, more than
// HAND_OVER_MAX_BYTES) is not a hand-over and is ignored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::shell::win32 {

// The copy-data tag of a hand-over: "VNL1" read as a little-endian number;
// the 1 is the format's version.
inline constexpr std::uint32_t HAND_OVER_TAG = 0x314C'4E56;
// The largest hand-over taken. A Windows command line and a working
// directory are at most 32,767 UTF-16 units each, at most 3 bytes each in
// UTF-8, so a real launch stays far below it.
inline constexpr std::size_t HAND_OVER_MAX_BYTES = 1U << 20U;

// A later launch, as the running instance receives it.
struct Launch {
  std::vector<std::string> arguments;  // the program's path first
  std::string working_directory;
  friend bool operator==(Launch const&, Launch const&) = default;
};

// The message's bytes for `launch`; none when it would exceed
// HAND_OVER_MAX_BYTES. Text that is not UTF-8 is sent as it is (the receiver
// refuses it).
[[nodiscard]] std::optional<std::string> encode_hand_over(Launch const& launch);
// The launch in `bytes`, or none when they are not a hand-over in the format
// above.
[[nodiscard]] std::optional<Launch> decode_hand_over(std::string_view bytes);

// The names of the single instance's mutex, its message window's class and
// that window's title: the application identifier with "-sim", "-sic" and
// "-siw".
struct InstanceNames {
  std::string mutex;
  std::string window_class;
  std::string window_title;
};
[[nodiscard]] InstanceNames instance_names(std::string_view identifier);

}  // namespace varnel::shell::win32
