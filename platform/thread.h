#pragma once
// Threads with a chosen name and stack size, for work that must not share the
// main thread's stack limits (the context build) or must outlive its caller
// (the redirect and the sign-in listener).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"

namespace varnel::platform {

// The stack size and name a thread is started with. An absent stack size
// means the system's default; an empty name leaves the thread unnamed.
struct ThreadOptions {
  std::string name;
  std::optional<std::size_t> stack_bytes;
};

// A started thread that can be joined once. Dropping a handle that was not
// joined detaches the thread.
class NativeThread {
 public:
  NativeThread(NativeThread&&) noexcept;
  NativeThread& operator=(NativeThread&&) noexcept;
  NativeThread(NativeThread const&) = delete;
  NativeThread& operator=(NativeThread const&) = delete;
  ~NativeThread();

  // Waits for the thread to end.
  void join();

 private:
  friend Outcome<NativeThread> spawn_native(ThreadOptions, std::function<void()>);
  struct State;
  explicit NativeThread(std::unique_ptr<State>);
  std::unique_ptr<State> state_;
};

// Starts `work` on a new thread. The error is the system's diagnostic text.
[[nodiscard]] Outcome<NativeThread> spawn_native(ThreadOptions options, std::function<void()> work);

// A thread whose work returns a value, handed back by join().
template <typename R>
class JoinHandle {
 public:
  JoinHandle(NativeThread thread, std::shared_ptr<std::optional<R>> result)
      : thread_(std::move(thread)), result_(std::move(result)) {}

  // Waits for the thread and takes its result.
  R join() && {
    thread_.join();
    return std::move(result_->value());
  }

 private:
  NativeThread thread_;
  std::shared_ptr<std::optional<R>> result_;
};

// Starts `work` (returning a value) on a new thread with `options`.
template <typename F>
[[nodiscard]] auto spawn_thread(ThreadOptions options, F&& work)
    -> Outcome<JoinHandle<std::invoke_result_t<F>>> {
  using R = std::invoke_result_t<F>;
  auto result = std::make_shared<std::optional<R>>();
  auto started = spawn_native(std::move(options),
                              [result, fn = std::forward<F>(work)]() mutable { result->emplace(fn()); });
  if (!started) return Err{started.error()};
  return JoinHandle<R>(std::move(started.value()), std::move(result));
}

// Starts `work` on an unnamed thread with the default stack and lets it run on
// its own; nobody waits for it.
[[nodiscard]] Outcome<> spawn_detached(std::function<void()> work);

}  // namespace varnel::platform
