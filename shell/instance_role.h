#pragma once
// The role a process takes in the application's single instance. On its own
// so that a platform's single-instance code can speak it without the rest of
// the shell.

#include <cstdint>

namespace varnel::shell {

// Whether this process is the application's one instance in the desktop
// session (primary) or a later launch that was handed to it (secondary).
enum class InstanceRole : std::uint8_t { primary, secondary };

}  // namespace varnel::shell
