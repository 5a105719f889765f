#pragma once
// Canonicalisation of a URL pattern's literal text
// (https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks): each
// component's text is written as the URL parser writes that component, so
// that it compares with the URLs the pattern is tested on. Internal to the
// url layer.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace varnel::url::pattern {

// Which canonicaliser a component's literal text goes through.
enum class Encoding : std::uint8_t {
  Protocol,
  Userinfo,
  SpecialHostname,
  OpaqueHostname,
  Ipv6Hostname,
  Port,
  Pathname,
  OpaquePathname,
  Search,
  Hash,
};

// Whether literal text is a whole component or a run of it beside a
// wildcard. A run beside a wildcard is only a fragment of a host name, so a
// special host name's fragment is not run through the host parser as a whole.
enum class LiteralText : bool { WholeComponent, BesideWildcard };

// The canonical form of `value`, or an error naming the text and why.
[[nodiscard]] Outcome<std::string> canonicalize(Encoding encoding, std::string_view value,
                                                            LiteralText extent);

}  // namespace varnel::url::pattern
