#pragma once
// Semantic Versioning 2.0.0 (https://semver.org/): enough to parse the
// program's own version constant.

#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/context.h"

namespace varnel::config {

// Parses "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]". The error says what is wrong.
[[nodiscard]] Outcome<shell::SemanticVersion> parse_semver(std::string_view text);

}  // namespace varnel::config
