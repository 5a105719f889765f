// Origins of URLs — https://url.spec.whatwg.org/#origin and
// https://html.spec.whatwg.org/multipage/browsers.html#origin

#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>

#include "url/internal.h"
#include "url/url.h"

namespace varnel::url {

Origin Origin::new_opaque() {
  // Each opaque origin gets an identity of its own; copies share it.
  static std::atomic<std::uint64_t> next_id{1};
  return Origin(Opaque{next_id.fetch_add(1, std::memory_order_relaxed)});
}

// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string Origin::serialize() const {
  // 1. If origin is an opaque origin, then return "null".
  Tuple const* tuple = this->tuple();
  if (tuple == nullptr) return "null";
  // 2. Otherwise, let result be origin's scheme.
  std::string result = tuple->scheme;
  // 3. Append "://" to result.
  result.append("://");
  // 4. Append origin's host, serialized, to result.
  detail::append_serialized_host(result, tuple->host);
  // 5. If origin's port is non-null, append a U+003A COLON character (:), and
  //    origin's port, serialized, to result.
  // NOTE: the tuple always holds a port (the default one filled in), so the
  // default port is left out here, as a URL with no port would give.
  if (tuple->port != default_port(tuple->scheme)) {
    char text[8];
    auto const end = std::to_chars(text, text + sizeof text, tuple->port).ptr;
    result.push_back(':');
    result.append(text, end);
  }
  // 6. Return result.
  return result;
}

// https://url.spec.whatwg.org/#concept-url-origin
Origin url_origin(Url const& url) {
  switch (detail::scheme_kind(url.scheme())) {
    case detail::SchemeKind::Ftp:
    case detail::SchemeKind::Http:
    case detail::SchemeKind::Https:
    case detail::SchemeKind::Ws:
    case detail::SchemeKind::Wss:
      // "ftp", "http", "https", "ws", "wss": return the tuple origin (url's
      // scheme, url's host, url's port, null) — with the default port filled in.
      return Origin(Origin::Tuple{std::string(url.scheme()), *url.host(),
                                  url.port().value_or(default_port(url.scheme()).value_or(0))});
    case detail::SchemeKind::File:
      // "file": unfortunate as it is, this is left as an exercise to the
      // reader. When in doubt, return a new opaque origin.
      return Origin::new_opaque();
    case detail::SchemeKind::NotSpecial:
      break;
  }
  if (url.scheme() == "blob") {
    // "blob":
    // 1. If url's blob URL entry is non-null, then return url's blob URL
    //    entry's environment's origin. (There are no blob URL entries here.)
    // 2. Let pathURL be the result of parsing the result of URL path serializing url.
    auto path_url = parse_url(url.pathname());
    // 3. If pathURL is failure, then return a new opaque origin.
    // 4. If pathURL's scheme is "http" or "https", then return pathURL's origin.
    if (path_url && (path_url->scheme() == "http" || path_url->scheme() == "https")) return url_origin(*path_url);
    // 5. Return a new opaque origin.
    return Origin::new_opaque();
  }
  // Otherwise: return a new opaque origin.
  return Origin::new_opaque();
}

// https://html.spec.whatwg.org/multipage/browsers.html#same-origin
bool same_origin(Origin const& a, Origin const& b) {
  // 1. If A and B are the same opaque origin, then return true.
  // 2. If A and B are both tuple origins and their schemes, hosts, and port
  //    are identical, then return true.
  // 3. Return false.
  return a == b;
}

}  // namespace varnel::url
