#pragma once
// URL Pattern Standard (https://urlpattern.spec.whatwg.org/), the part the
// access table needs: a pattern built from a constructor string without a base
// URL, made of literal text and "*" wildcards, tested against parsed URLs.
// Its parts follow the Standard's: the tokenizer, the canonicalisation of
// literal text, the constructor-string parser and the compiled component are
// in url/pattern/.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "url/pattern/component.h"

namespace varnel::url {

class Url;

// The components of a URL as URL Pattern matching reads them: the scheme
// without ":", the query without "?", the fragment without "#", the port as
// decimal text or "" when the URL has none (the scheme's default port).
struct UrlComponents {
  std::string_view protocol;
  std::string_view username;
  std::string_view password;
  std::string_view hostname;
  std::string_view port;
  std::string_view pathname;
  std::string_view search;
  std::string_view hash;
};

// A compiled URL pattern.
//
// Built from a constructor string such as "https://example.com/*" with the
// Standard's constructor-string parser (protocol, optional "//", user name and
// password, host name, port, path, "?" search, "#" hash), then completed:
//   - a host name without a port gets the port "", which matches only the
//     scheme's default port ("https://h/*" does not match "https://h:8443/");
//   - a missing or empty search or hash becomes "*";
//   - a missing, empty or "/" path becomes "*";
//   - a missing user name or password becomes "*".
// Each component is literal text and full wildcards "*" (any text, the empty
// text included); "\" escapes the next code point. The literal text is
// canonicalised as the Standard does for URLs: protocol and (for special
// schemes) host name lower-cased and IDNA-encoded, the default port dropped,
// path dot-segments resolved, percent-encoding applied per component.
//
// Not supported, and refused with an error: named groups (":name"), regular
// expression groups ("(...)"), non-capturing groups ("{...}") and modifiers
// ("?", "+", "*" after a wildcard). Matching is case-sensitive.
class UrlPattern {
 public:
  using Part = pattern::Part;
  static constexpr std::size_t PART_COUNT = pattern::PART_COUNT;

  // Parses and compiles a constructor string. A relative pattern (no
  // protocol) is refused: there is no base URL to complete it from.
  [[nodiscard]] static Outcome<UrlPattern> parse(std::string_view constructor_string);

  // Whether every component of `url` matches its pattern.
  [[nodiscard]] bool test(Url const& url) const;
  // The same for components given one by one.
  [[nodiscard]] bool match(UrlComponents const& components) const;

  // A component's pattern string after completion and canonicalisation, as
  // the Standard's getters give it (e.g. pathname "/*", port "").
  [[nodiscard]] std::string const& component(Part part) const {
    return components_[pattern::index_of(part)].pattern_string;
  }

 private:
  UrlPattern() = default;
  std::array<pattern::Component, PART_COUNT> components_;
};

}  // namespace varnel::url
