/*
 * Starts the given work on a detached background thread, and ends the process when that thread
 * cannot start.
 */
#include "src/fatal.h"

#include <utility>

#include "platform/thread.h"

namespace varnel {

void spawn_detached_or_abort(std::function<void()> work) {
  auto started = platform::spawn_detached(std::move(work));
  if (!started) abort_with(SPAWN_FAILURE_MESSAGE, started.error());
}

}  // namespace varnel
