// The Windows random source's order: the system-preferred generator, then
// RtlGenRandom when the first reports an error, and a report naming both
// when neither works.

#include "platform/random_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/text_win32.h"

namespace varnel::platform::win32 {
namespace {

// Each fake generator fills with its own byte, so the output says which one
// filled it.
template <long Status>
long preferred(std::uint8_t* buffer, unsigned long size) {
  std::fill_n(buffer, size, std::uint8_t{0xAA});
  return Status;
}
bool fallback_works(std::uint8_t* buffer, unsigned long size) {
  std::fill_n(buffer, size, std::uint8_t{0xBB});
  return true;
}
bool fallback_fails(std::uint8_t*, unsigned long) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return false;
}

constexpr long SUCCESS = 0;
constexpr long WARNING = static_cast<long>(0x8000'0005UL);  // severity 2: not an error
constexpr long ERROR_STATUS = static_cast<long>(0xC000'0001UL);

TEST(WindowsRandom, FallbackOnlyWhenThePreferredGeneratorReportsAnError) {
  struct Row {
    char const* name;
    RandomGenerators generators;
    std::uint8_t filled_with;
  } const rows[] = {
      {"preferred succeeds", {preferred<SUCCESS>, fallback_works}, 0xAA},
      {"a warning is no error", {preferred<WARNING>, fallback_works}, 0xAA},
      {"an error goes to the fallback", {preferred<ERROR_STATUS>, fallback_works}, 0xBB},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    std::array<std::uint8_t, 32> out{};
    ASSERT_TRUE(random_bytes(out, row.generators).has_value());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](std::uint8_t b) { return b == row.filled_with; }));
  }
}

TEST(WindowsRandom, BothFailingNamesBoth) {
  std::array<std::uint8_t, 32> out{};
  auto const drawn = random_bytes(out, {preferred<ERROR_STATUS>, fallback_fails});
  ASSERT_FALSE(drawn.has_value());
  EXPECT_EQ(drawn.error(), "BCryptGenRandom: NTSTATUS 0xC0000001; RtlGenRandom: " +
                               system_message(ERROR_NOT_ENOUGH_MEMORY) + " (os error 8)");
}

TEST(WindowsRandom, SystemGeneratorsBothWork) {
  // Each of the two system generators on its own fills 256 bits.
  auto const& system = system_random_generators();
  std::array<std::uint8_t, 32> a{};
  std::array<std::uint8_t, 32> b{};
  EXPECT_EQ(system.preferred(a.data(), a.size()), 0);
  EXPECT_TRUE(system.fallback(b.data(), b.size()));
  EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
  EXPECT_NE(b, (std::array<std::uint8_t, 32>{}));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace varnel::platform::win32
