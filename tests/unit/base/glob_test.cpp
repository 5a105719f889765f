// Glob patterns for window and web-view labels.

#include "base/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace varnel {
namespace {

TEST(Glob, Matches) {
  struct Row {
    char const* name;
    std::string_view pattern;
    std::string_view text;
    bool expected;
  };
  Row const rows[] = {
      {"literal", "main", "main", true},
      {"literal is case-sensitive", "main", "Main", false},
      {"literal is whole", "main", "main2", false},
      {"literal is not a suffix match", "main", "xmain", false},
      {"literal vs empty", "main", "", false},
      {"empty vs empty", "", "", true},
      {"star matches empty", "*", "", true},
      {"star matches anything", "*", "any label", true},
      {"prefix star", "win-*", "win-1", true},
      {"prefix star needs the prefix", "win-*", "win", false},
      {"stars in order", "a*b*c", "aXbYc", true},
      {"stars, last piece missing", "a*b*c", "aXbY", false},
      {"star back-tracks", "*a", "aaa", true},
      {"star then literal tail", "*ab", "aab", true},
      {"question mark is one code point", "?", "\xC3\xA9", true},
      {"question mark is not two", "?", "ab", false},
      {"question mark is not zero", "a?", "a", false},
      {"set", "[abc]", "b", true},
      {"set miss", "[abc]", "d", false},
      {"negated set", "[!abc]", "d", true},
      {"negated set miss", "[!abc]", "b", false},
      {"caret negates too", "[^abc]", "b", false},
      {"range", "[a-c]x", "bx", true},
      {"range miss", "[a-c]x", "dx", false},
      {"non-ASCII range", "[\xC3\xA9-\xC3\xAB]", "\xC3\xAA", true},
      {"close bracket first is literal", "[]]", "]", true},
      {"dash last is literal", "[a-]", "-", true},
      {"escaped star", "\\*", "*", true},
      {"escaped star is literal", "\\*", "a", false},
      {"escaped in set", "[\\]]", "]", true},
      {"invalid byte matches question mark", "?", "\xFF", true},
      {"invalid byte is in no negated set", "[!a]", "\xFF", false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const glob = Glob::compile(row.pattern);
    ASSERT_TRUE(glob.has_value()) << glob.error();
    EXPECT_EQ(glob->matches(row.text), row.expected);
  }
}

TEST(Glob, MalformedPatternsAreRefused) {
  struct Row {
    char const* name;
    std::string_view pattern;
    std::string_view error_part;
  };
  Row const rows[] = {
      {"unclosed set", "[abc", "unclosed set"},
      {"empty-looking set", "[]", "unclosed set"},
      {"trailing escape", "main\\", "nothing to escape"},
      {"reversed range", "[z-a]", "reversed range"},
      {"invalid UTF-8", "ma\xFFin", "UTF-8"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const glob = Glob::compile(row.pattern);
    ASSERT_FALSE(glob.has_value());
    EXPECT_NE(glob.error().find(row.error_part), std::string::npos) << glob.error();
  }
}

}  // namespace
}  // namespace varnel
