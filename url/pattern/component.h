#pragma once
// One component of a URL pattern (https://urlpattern.spec.whatwg.org/#component):
// compiled from its pattern string, tested against a URL's component text.
// Internal to the url layer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "url/pattern/canonicalize.h"

namespace varnel::url::pattern {

// The components of a URL pattern, in the Standard's order.
enum class Part : std::uint8_t { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
inline constexpr std::size_t PART_COUNT = 8;

constexpr std::size_t index_of(Part part) { return static_cast<std::size_t>(part); }

// How a "/" right before a wildcard is taken: as literal text like any other,
// or, in a pathname, canonicalised on its own as the Standard's part prefix is.
enum class SlashBeforeWildcard : bool { Literal, Prefix };

// A component's pattern: pieces[0] "*" pieces[1] "*" ... pieces[n-1], each
// piece canonical literal text; one piece means no wildcard.
struct Component {
  std::vector<std::string> pieces;
  // The pattern string as the Standard's getters give it (e.g. "/*", "").
  std::string pattern_string;

  // https://urlpattern.spec.whatwg.org/#compile-a-component, for literal text
  // and full wildcards; the literal text goes through `encoding`.
  [[nodiscard]] static Outcome<Component> compile(std::string_view pattern, Encoding encoding,
                                                             SlashBeforeWildcard slash);

  // Whether `text` matches: the pieces in order with anything between them.
  [[nodiscard]] bool matches(std::string_view text) const;

  // https://urlpattern.spec.whatwg.org/#generate-a-pattern-string, after the
  // pieces have changed.
  void set_pattern_string();

  // https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
  [[nodiscard]] bool matches_special_scheme() const;
};

}  // namespace varnel::url::pattern
