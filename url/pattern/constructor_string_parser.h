#pragma once
// URL Pattern constructor-string parser
// (https://urlpattern.spec.whatwg.org/#constructor-string-parsing): splits a
// string such as "https://example.com/*" into its component strings.
// Internal to the url layer.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "url/pattern/component.h"

namespace varnel::url::pattern {

// The component strings a constructor string gives, by Part; those it does
// not give are absent. A host name without a port gets the port "", which
// matches only the scheme's default port.
using ParsedInit = std::array<std::optional<std::string>, PART_COUNT>;

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string, on `input`
// (valid UTF-8) tokenized with the lenient policy.
[[nodiscard]] Outcome<ParsedInit> parse_constructor_string(std::string_view input);

}  // namespace varnel::url::pattern
