#include "src/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/thread.h"

namespace varnel {

void abort_with(std::string_view message, std::string_view error) {
  std::string text(message);
  text += ": ";
  text += error;
  text += '\n';
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

void spawn_detached_or_abort(std::function<void()> work) {
  auto started = platform::spawn_detached(std::move(work));
  if (!started) abort_with(SPAWN_FAILURE_MESSAGE, started.error());
}

}  // namespace varnel
