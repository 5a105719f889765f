/*
 * Starts and joins POSIX threads behind NativeThread. spawn_native hands the name and work to
 * thread_main in a heap-allocated Start that the new thread takes over. The handle's State holds
 * the pthread id and whether it may still be joined; join clears that flag, and move-assignment
 * and the destructor detach only while it is set, so a thread is joined or detached at most once.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <cstring>

namespace varnel::platform {

struct NativeThread::State {
  pthread_t id{};
  bool joinable = true;
};

NativeThread::NativeThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
NativeThread::NativeThread(NativeThread&&) noexcept = default;
NativeThread& NativeThread::operator=(NativeThread&& other) noexcept {
  if (this != &other) {
    // The thread this handle held is detached before the other's is taken over, so it is never
    // left neither joined nor detached.
    if (state_ && state_->joinable) pthread_detach(state_->id);
    state_ = std::move(other.state_);
  }
  return *this;
}
NativeThread::~NativeThread() {
  if (state_ && state_->joinable) pthread_detach(state_->id);
}

void NativeThread::join() {
  if (!state_ || !state_->joinable) return;
  pthread_join(state_->id, nullptr);
  state_->joinable = false;
}

namespace {

struct Start {
  std::string name;
  std::function<void()> work;
};

extern "C" void* thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  if (!start->name.empty()) {
    // Linux keeps at most 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  }
  start->work();
  return nullptr;
}

// pthread functions return their error number instead of setting errno, so it is passed in.
std::string describe(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

}  // namespace

Outcome<NativeThread> spawn_native(ThreadOptions options, std::function<void()> work) {
  pthread_attr_t attr;
  if (int const e = pthread_attr_init(&attr); e != 0) return Err{describe(e)};
  if (options.stack_bytes) {
    if (int const e = pthread_attr_setstacksize(&attr, *options.stack_bytes); e != 0) {
      pthread_attr_destroy(&attr);
      return Err{describe(e)};
    }
  }
  auto start = std::make_unique<Start>(Start{std::move(options.name), std::move(work)});
  auto state = std::make_unique<NativeThread::State>();
  int const e = pthread_create(&state->id, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (e != 0) return Err{describe(e)};
  // Released only after pthread_create succeeds; on failure the unique_ptr still frees the Start.
  start.release();  // now owned by the new thread
  return NativeThread(std::move(state));
}

}  // namespace varnel::platform
