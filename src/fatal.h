#pragma once
// Starting the program's own background threads, or ending it when one
// cannot start.

#include <functional>
#include <string_view>

#include "base/abort.h"

namespace varnel {

// The text written when a thread of the program's own cannot be started.
inline constexpr std::string_view SPAWN_FAILURE_MESSAGE = "failed to spawn thread";

// Starts `work` on an unnamed thread with the default stack that nobody waits
// for; if the thread cannot start, aborts with SPAWN_FAILURE_MESSAGE.
void spawn_detached_or_abort(std::function<void()> work);

}  // namespace varnel
