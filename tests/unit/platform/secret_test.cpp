#include "platform/secret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace varnel::platform {
namespace {

// Whether every byte of the storage that `text` owns is zero. The storage
// stays allocated after a wipe, so reading it is reading live memory.
bool storage_is_zero(std::string const& text) {
  char const* const begin = text.data();
  return std::all_of(begin, begin + text.capacity(), [](char c) { return c == '\0'; });
}

TEST(Wipe, ClearsTheWholeStorageIncludingEarlierContents) {
  std::string secret(80, 'x');
  secret.assign("code-held-here-for-a-while");  // shorter: "x" bytes remain past the size
  std::size_t const capacity = secret.capacity();
  char const* const storage = secret.data();
  ASSERT_GE(capacity, 80U);

  wipe(secret);
  EXPECT_TRUE(secret.empty());
  EXPECT_EQ(secret.data(), storage);  // the same memory, now zero
  EXPECT_EQ(secret.capacity(), capacity);
  EXPECT_TRUE(storage_is_zero(secret));
}

TEST(Wipe, GuardWipesOnEveryWayOut) {
  std::string kept;
  auto const leave_early = [&kept](bool early) {
    kept.assign(60, 'v');
    WipeAtScopeEnd const guard(kept);
    if (early) return 1;
    kept += "-and-more";
    return 2;
  };
  for (bool const early : {true, false}) {
    SCOPED_TRACE(early);
    (void)leave_early(early);
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(storage_is_zero(kept));
  }
}

}  // namespace
}  // namespace varnel::platform
