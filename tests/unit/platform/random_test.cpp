#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>

namespace varnel::platform {
namespace {

TEST(Random, FillsAndDiffersBetweenDraws) {
  std::array<std::uint8_t, 32> a{};
  std::array<std::uint8_t, 32> b{};
  ASSERT_TRUE(random_bytes(a).has_value());
  ASSERT_TRUE(random_bytes(b).has_value());
  // Two 256-bit draws are equal, or all zero, with probability 2^-256.
  EXPECT_NE(a, b);
  EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
}

TEST(Random, EmptyRequestSucceeds) {
  std::span<std::uint8_t> none;
  EXPECT_TRUE(random_bytes(none).has_value());
}

}  // namespace
}  // namespace varnel::platform
