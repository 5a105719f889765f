#pragma once
// Test support: addresses a test spells itself, parsed, and addresses on the
// service origin the build points at.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "config/service_origin.h"
#include "url/url.h"

namespace varnel::test {

// Parses an address written in a test. A bad one fails the test; using the
// missing value then stops it with the parse error.
inline url::Url parse(std::string_view text) {
  auto parsed = url::parse_url(text);
  if (!parsed) ADD_FAILURE() << "bad test URL " << text;
  return std::move(parsed).value();
}

// The service origin's text followed by `rest` (a path, query or fragment).
inline std::string on_service(std::string_view rest) { return config::service_origin_text() + std::string(rest); }

}  // namespace varnel::test
