#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace varnel::platform {
namespace {

std::size_t own_stack_size() {
  pthread_attr_t attr;
  EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

std::string own_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(Thread, RunsWithTheRequestedStackAndNameAndReturnsItsResult) {
  auto started = spawn_thread(ThreadOptions{"varnel-context", std::size_t{8'388'608}}, [] {
    return std::pair(own_stack_size(), own_name());
  });
  ASSERT_TRUE(started.has_value()) << started.error();
  auto [stack, name] = std::move(started.value()).join();
  EXPECT_EQ(stack, 8'388'608u);
  EXPECT_EQ(name, "varnel-context");
}

TEST(Thread, ImpossibleStackIsAnErrorNotACrash) {
  // Smaller than PTHREAD_STACK_MIN: the system refuses it.
  auto started = spawn_thread(ThreadOptions{"tiny", std::size_t{1}}, [] { return 0; });
  ASSERT_FALSE(started.has_value());
  EXPECT_FALSE(started.error().empty());
}

TEST(Thread, DetachedWorkRunsWithoutAnyoneWaiting) {
  std::atomic<bool> ran{false};
  ASSERT_TRUE(spawn_detached([&ran] { ran = true; }).has_value());
  for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace varnel::platform
