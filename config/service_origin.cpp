#include "config/service_origin.h"

#include <string>

#include "base/abort.h"

namespace varnel::config {

url::Url parse_origin_or_die(std::string_view text, SourceLocation where) {
  auto parsed = url::parse_url(text);
  if (!parsed) {
    // A broken built-in constant: report where and why, then end at once
    // without unwinding.
    abort_with(where, "the service origin \"" + std::string(text) + "\" does not parse: " +
                          std::string(url::describe(parsed.error())));
  }
  return std::move(parsed).value();
}

url::Url parse_service_origin() { return parse_origin_or_die(SERVICE_ORIGIN_TEXT); }

url::Url const& service_origin() {
  // A function-local static: exactly one caller builds it, concurrent callers
  // block until it is built, and the build happens-before every read.
  static url::Url const value = parse_service_origin();
  return value;
}

std::string service_origin_text() { return url::url_origin(SERVICE_ORIGIN).serialize(); }

bool is_service_origin(url::Url const& address) {
  return url::same_origin(url::url_origin(address), url::url_origin(SERVICE_ORIGIN));
}

Result<url::Url, url::UrlError> join_service_origin(std::string_view reference) {
  return url::parse_url(reference, &*SERVICE_ORIGIN);
}

}  // namespace varnel::config
