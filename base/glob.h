#pragma once
// Glob patterns for labels (window and web-view labels in the access table).
// Here at the bottom because both the access table, which compiles the
// patterns, and the shell's access check, which matches them, take them, and
// the table's layer must not depend on the check's compiled code.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace varnel {

// A compiled glob pattern, matched against a whole text by code point:
//   *      any run of code points, the empty run included
//   ?      exactly one code point
//   [...]  one code point from the set: single code points and ranges "a-z";
//          "[!...]" or "[^...]" negates; a "]" first in the set and a "-"
//          first or last are literal
//   \c     the code point c itself (also inside a set)
// Everything else matches itself, case-sensitively: "main" matches "main"
// and nothing else. Patterns are UTF-8; invalid UTF-8 is refused.
class Glob {
 public:
  // Compiles `pattern`, or explains why it is malformed (an unclosed set, a
  // reversed range, a trailing "\", invalid UTF-8).
  [[nodiscard]] static Outcome<Glob> compile(std::string_view pattern);

  // Whether the whole of `text` matches. Text that is not valid UTF-8 is
  // matched byte by byte where it is invalid: such a byte matches only "?"
  // and "*".
  [[nodiscard]] bool matches(std::string_view text) const;

  // The pattern as it was compiled.
  [[nodiscard]] std::string const& pattern() const { return pattern_; }

 private:
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set };
  struct Item {
    Kind kind;
    char32_t code_point;  // Literal
    std::uint32_t set;    // Set: index into sets_
  };
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct CodeSet {
    bool negated = false;
    std::vector<Range> ranges;
  };

  Glob() = default;
  [[nodiscard]] bool item_matches(Item const& item, char32_t c) const;

  std::string pattern_;
  bool literal_only_ = true;  // no wildcard or set: compare literal_ directly
  std::string literal_;       // the pattern with its escapes resolved
  std::vector<Item> items_;
  std::vector<CodeSet> sets_;
};

}  // namespace varnel
