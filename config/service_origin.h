#pragma once
// The service origin: the one https origin the program shows, parsed once on
// first use and read-only afterwards.

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/source_location.h"
#include "config/service_origin_text.h"
#include "url/url.h"

namespace varnel::config {

// The parsed service origin, built on the first call (every concurrent caller
// waits for that one build) and never changed afterwards. It is parsed from
// SERVICE_ORIGIN_TEXT (config/service_origin_text.h, generated).
url::Url const& service_origin();

// SERVICE_ORIGIN reads as the parsed service origin itself: `*SERVICE_ORIGIN`,
// `SERVICE_ORIGIN->hostname()`, or passed where a url::Url const& is taken.
// Each read goes through service_origin(), so the value is still built on
// first use, never at static initialisation.
struct ServiceOriginValue {
  url::Url const& operator*() const { return service_origin(); }
  url::Url const* operator->() const { return &service_origin(); }
  operator url::Url const&() const { return service_origin(); }  // NOLINT: implicit by design
};
inline constexpr ServiceOriginValue SERVICE_ORIGIN{};

// Parses SERVICE_ORIGIN_TEXT; a text that does not parse ends the process with
// a fatal report naming this source location and the parser's error kind.
url::Url parse_service_origin();

// Parses `text` with no base, or ends the process as parse_service_origin does,
// naming `where`. Separate so the fatal path can be exercised with a bad text.
url::Url parse_origin_or_die(std::string_view text,
                             SourceLocation where = SourceLocation::current());

// The ASCII serialisation of the service origin ("https://host"): the text
// page scripts receive.
std::string service_origin_text();

// Whether `address` has the service origin (scheme, host and port equal; an
// opaque origin never matches).
bool is_service_origin(url::Url const& address);

// Resolves a path reference such as "/app" against the service origin.
[[nodiscard]] Result<url::Url, url::UrlError> join_service_origin(std::string_view reference);

}  // namespace varnel::config
