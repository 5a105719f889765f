#pragma once
// How the program ends on a broken invariant: a message on the standard error
// stream, then an abort (no exit handling runs).

#include <functional>
#include <string_view>

namespace varnel {

// The text written when a thread of the program's own cannot be started.
inline constexpr std::string_view SPAWN_FAILURE_MESSAGE = "failed to spawn thread";

// Writes `message`, ": " and `error` on a line of the standard error stream
// and aborts the process.
[[noreturn]] void abort_with(std::string_view message, std::string_view error);

// Starts `work` on an unnamed thread with the default stack that nobody waits
// for; if the thread cannot start, aborts with SPAWN_FAILURE_MESSAGE.
void spawn_detached_or_abort(std::function<void()> work);

}  // namespace varnel
