/*
 * Checks spawn_thread and spawn_detached against what a running thread can read about itself. Per
 * platform, two helpers read the calling thread's stack size and name from the system: stack
 * limits and GetThreadDescription on Windows, pthread attributes and name elsewhere.
 * IMPOSSIBLE_STACK is a size the platform cannot give. A spawned thread returns its readings as
 * its result, which join hands back.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include "platform/text_win32.h"
#else
#include <pthread.h>
#endif

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace varnel::platform {
namespace {

#if defined(_WIN32)

// The calling thread's stack reservation.
std::size_t own_stack_size() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return high - low;
}

std::string own_name() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  auto const get = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  // The function is looked up at run time. When it is absent or fails, a marker text is returned,
  // so the name check fails with a readable value.
  if (get == nullptr) return "(GetThreadDescription missing)";
  PWSTR name = nullptr;
  if (FAILED(get(GetCurrentThread(), &name))) return "(GetThreadDescription failed)";
  std::string text = win32::to_utf8(name);
  // The system allocates the description, so it is freed with LocalFree once copied.
  LocalFree(name);
  return text;
}

// Larger than _beginthreadex's unsigned stack size: refused, not cut short.
constexpr std::size_t IMPOSSIBLE_STACK = std::size_t{1} << 33;

#else

std::size_t own_stack_size() {
  pthread_attr_t attr;
  EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

std::string own_name() {
  // The Linux thread name is limited to 16 bytes including the NUL, so "varnel-context" (14
  // characters) fits.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Smaller than PTHREAD_STACK_MIN: the system refuses it.
constexpr std::size_t IMPOSSIBLE_STACK = 1;

#endif

TEST(Thread, RunsWithTheRequestedStackAndNameAndReturnsItsResult) {
  auto started = spawn_thread(ThreadOptions{"varnel-context", std::size_t{8'388'608}}, [] {
    return std::pair(own_stack_size(), own_name());
  });
  ASSERT_TRUE(started.has_value()) << started.error();
  // join takes the handle by rvalue and returns the pair the thread produced.
  auto [stack, name] = std::move(started.value()).join();
  // 8,388,608 bytes is 8 MiB; the thread must report exactly the size requested.
  EXPECT_EQ(stack, 8'388'608u);
  EXPECT_EQ(name, "varnel-context");
}

TEST(Thread, ImpossibleStackIsAnErrorNotACrash) {
  auto started = spawn_thread(ThreadOptions{"impossible", IMPOSSIBLE_STACK}, [] { return 0; });
  ASSERT_FALSE(started.has_value());
  // Failure must carry a non-empty error text.
  EXPECT_FALSE(started.error().empty());
}

TEST(Thread, DetachedWorkRunsWithoutAnyoneWaiting) {
  std::atomic<bool> ran{false};
  ASSERT_TRUE(spawn_detached([&ran] { ran = true; }).has_value());
  // Waits up to 500 × 2 ms, about one second, for the detached thread to set the flag.
  for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace varnel::platform
