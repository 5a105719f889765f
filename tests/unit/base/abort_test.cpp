#include "base/abort.h"

#include <gtest/gtest.h>

#include "base/result.h"

namespace varnel {
namespace {

// Each form writes exactly one line, and nothing after it, before the abort.
TEST(AbortWithDeathTest, WritesOneLineInEachForm) {
  EXPECT_DEATH(abort_with("sha256: digest failed"), "^sha256: digest failed\n$");
  EXPECT_DEATH(abort_with("cannot start", "no display"), "^cannot start: no display\n$");
  EXPECT_DEATH(abort_with(SourceLocation{"base/x.cpp", 12, 5}, "broken constant"),
               "^fatal: base/x\\.cpp:12:5: broken constant\n$");
}

TEST(AbortWithDeathTest, ResultMisuseNamesTheMistake) {
  Outcome<int> const error = Err{std::string("no")};
  Outcome<int> const value = 1;
  EXPECT_DEATH((void)error.value(), "^Result::value\\(\\) on an error\n$");
  EXPECT_DEATH((void)value.error(), "^Result::error\\(\\) on a value\n$");
}

}  // namespace
}  // namespace varnel
