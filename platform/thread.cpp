// What threads do alike on every system.

#include "platform/thread.h"

namespace varnel::platform {

Outcome<> spawn_detached(std::function<void()> work) {
  auto started = spawn_native(ThreadOptions{}, std::move(work));
  if (!started) return Err{started.error()};
  return Ok{};  // the handle's destructor detaches the thread
}

}  // namespace varnel::platform
