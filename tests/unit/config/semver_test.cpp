/*
 * Pins parse_semver against two tables of version texts. Well-formed texts must yield the expected
 * major, minor, patch, pre-release and build fields. Malformed texts must fail with an exact error
 * string. Each row runs under a trace that names it, so a failure points at its row.
 */
#include "config/semver.h"

#include <gtest/gtest.h>

namespace varnel::config {
namespace {

TEST(Semver, ParsesVersions) {
  struct Row {
    char const* name;
    char const* text;
    // The fields in order: major, minor, patch, pre-release, build, with empty strings where the
    // text has no such part.
    shell::SemanticVersion expected;
  };
  Row const rows[] = {
      {"plain", "1.0.0", {1, 0, 0, "", ""}},
      {"pre-release", "2.10.3-rc.1", {2, 10, 3, "rc.1", ""}},
      {"build metadata", "0.0.1+build.7", {0, 0, 1, "", "build.7"}},
      {"both", "1.2.3-alpha-1.0+001", {1, 2, 3, "alpha-1.0", "001"}},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    auto parsed = parse_semver(row.text);
    // ASSERT ends the whole test at the first failing row, before value() would be read from an
    // error, and prints the parser's reason.
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed.value(), row.expected);
  }
}

TEST(Semver, RefusesMalformedVersions) {
  struct Row {
    char const* name;
    char const* text;
    char const* error;
  };
  Row const rows[] = {
      {"two parts", "1.0", "expected MAJOR.MINOR.PATCH in \"1.0\""},
      {"four parts", "1.0.0.0", "expected MAJOR.MINOR.PATCH in \"1.0.0.0\""},
      {"leading zero", "01.0.0", "leading zero in major version"},
      {"empty part", "1..0", "empty minor version"},
      {"letters", "1.x.0", "invalid character in minor version"},
      {"empty pre-release identifier", "1.0.0-a..b", "empty identifier in pre-release"},
      {"numeric pre-release with leading zero", "1.0.0-01", "leading zero in pre-release"},
      {"bad build character", "1.0.0+a_b", "invalid character in build metadata"},
      {"overflow", "99999999999999999999.0.0", "major version too large"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    auto parsed = parse_semver(row.text);
    // Likewise stops before error() would be read from a successful parse.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), row.error);
  }
}

}  // namespace
}  // namespace varnel::config
