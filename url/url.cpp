// The URL record's accessors and serialiser — https://url.spec.whatwg.org/#url-serializing

#include "url/url.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "url/internal.h"

namespace varnel::url {

namespace detail {

// https://url.spec.whatwg.org/#special-scheme
SchemeKind scheme_kind(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return SchemeKind::Ws;
      break;
    case 3:
      if (scheme == "wss") return SchemeKind::Wss;
      if (scheme == "ftp") return SchemeKind::Ftp;
      break;
    case 4:
      if (scheme == "http") return SchemeKind::Http;
      if (scheme == "file") return SchemeKind::File;
      break;
    case 5:
      if (scheme == "https") return SchemeKind::Https;
      break;
    default:
      break;
  }
  return SchemeKind::NotSpecial;
}

// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(SchemeKind kind) {
  switch (kind) {
    case SchemeKind::Ftp: return 21;
    case SchemeKind::Http: return 80;
    case SchemeKind::Https: return 443;
    case SchemeKind::Ws: return 80;
    case SchemeKind::Wss: return 443;
    case SchemeKind::File:
    case SchemeKind::NotSpecial: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace detail

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  return detail::default_port(detail::scheme_kind(scheme));
}

std::string_view describe(UrlError error) {
  switch (error) {
    case UrlError::MissingSchemeNonRelativeUrl: return "relative URL without a usable base (missing-scheme-non-relative-URL)";
    case UrlError::HostMissing: return "empty host (host-missing)";
    case UrlError::DomainToAscii: return "invalid international domain name (domain-to-ASCII)";
    case UrlError::DomainInvalidCodePoint: return "invalid domain character (domain-invalid-code-point)";
    case UrlError::HostInvalidCodePoint: return "invalid host character (host-invalid-code-point)";
    case UrlError::Ipv4TooManyParts: return "IPv4 address with more than four parts (IPv4-too-many-parts)";
    case UrlError::Ipv4NonNumericPart: return "IPv4 address with a non-numeric part (IPv4-non-numeric-part)";
    case UrlError::Ipv4OutOfRangePart: return "IPv4 address part out of range (IPv4-out-of-range-part)";
    case UrlError::Ipv6Unclosed: return "IPv6 address without a closing bracket (IPv6-unclosed)";
    case UrlError::Ipv6InvalidCompression: return "IPv6 address starting with a single colon (IPv6-invalid-compression)";
    case UrlError::Ipv6TooManyPieces: return "IPv6 address with more than eight pieces (IPv6-too-many-pieces)";
    case UrlError::Ipv6MultipleCompression: return "IPv6 address with more than one \"::\" (IPv6-multiple-compression)";
    case UrlError::Ipv6InvalidCodePoint: return "invalid IPv6 address character (IPv6-invalid-code-point)";
    case UrlError::Ipv6TooFewPieces: return "IPv6 address with too few pieces (IPv6-too-few-pieces)";
    case UrlError::Ipv4InIpv6TooManyPieces: return "IPv6 address with an IPv4 part after too many pieces (IPv4-in-IPv6-too-many-pieces)";
    case UrlError::Ipv4InIpv6InvalidCodePoint: return "invalid character in the IPv4 part of an IPv6 address (IPv4-in-IPv6-invalid-code-point)";
    case UrlError::Ipv4InIpv6OutOfRangePart: return "IPv4 part of an IPv6 address out of range (IPv4-in-IPv6-out-of-range-part)";
    case UrlError::Ipv4InIpv6TooFewParts: return "IPv4 part of an IPv6 address with too few parts (IPv4-in-IPv6-too-few-parts)";
    case UrlError::PortOutOfRange: return "port number out of range (port-out-of-range)";
    case UrlError::PortInvalid: return "invalid port number (port-invalid)";
  }
  return "unknown URL error";
}

std::vector<std::string_view> Url::path_segments() const {
  std::vector<std::string_view> segments;
  if (opaque_path_ || path_.empty()) return segments;
  std::string_view rest = path_;
  // The path is "/" followed by the segments joined by "/"; no segment holds a "/".
  while (!rest.empty()) {
    rest.remove_prefix(1);
    std::size_t const slash = rest.find('/');
    segments.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash);
  }
  return segments;
}

namespace {

void append_port(std::string& out, std::uint16_t port) {
  char text[8];
  auto const result = std::to_chars(text, text + sizeof text, port);
  out.append(text, result.ptr);
}

}  // namespace

// https://url.spec.whatwg.org/#concept-url-serializer (exclude fragment false)
std::string Url::href() const {
  std::string output;
  output.reserve(scheme_.size() + username_.size() + password_.size() + path_.size() +
                 (query_ ? query_->size() + 1 : 0) + (fragment_ ? fragment_->size() + 1 : 0) + 40);
  // 1. Let output be url's scheme and U+003A (:) concatenated.
  output.append(scheme_);
  output.push_back(':');
  // 2. If url's host is non-null:
  if (host_) {
    // 2.1. Append "//" to output.
    output.append("//");
    // 2.2. If url includes credentials, then: append url's username; if url's
    //      password is not the empty string, append U+003A (:) and url's
    //      password; append U+0040 (@).
    if (!username_.empty() || !password_.empty()) {
      output.append(username_);
      if (!password_.empty()) {
        output.push_back(':');
        output.append(password_);
      }
      output.push_back('@');
    }
    // 2.3. Append url's host, serialized, to output.
    detail::append_serialized_host(output, *host_);
    // 2.4. If url's port is non-null, append U+003A (:) followed by url's
    //      port, serialized, to output.
    if (port_) {
      output.push_back(':');
      append_port(output, *port_);
    }
  }
  // 3. If url's host is null, url does not have an opaque path, url's path's
  //    size is greater than 1, and url's path[0] is the empty string, then
  //    append U+002F (/) followed by U+002E (.) to output.
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') output.append("/.");
  // 4. Append the result of URL path serializing url to output.
  output.append(path_);
  // 5. If url's query is non-null, append U+003F (?), followed by url's query.
  if (query_) {
    output.push_back('?');
    output.append(*query_);
  }
  // 6. If exclude fragment is false and url's fragment is non-null, then
  //    append U+0023 (#), followed by url's fragment, to output.
  if (fragment_) {
    output.push_back('#');
    output.append(*fragment_);
  }
  // 7. Return output.
  return output;
}

// https://url.spec.whatwg.org/#dom-url-protocol
std::string Url::protocol() const {
  std::string output = scheme_;
  output.push_back(':');
  return output;
}

// https://url.spec.whatwg.org/#dom-url-host
std::string Url::host_string() const {
  // 2. If url's host is null, then return the empty string.
  if (!host_) return {};
  std::string output = serialize_host(*host_);
  // 4. Return url's host, serialized, followed by U+003A (:) and url's port, serialized.
  if (port_) {
    output.push_back(':');
    append_port(output, *port_);
  }
  return output;
}

// https://url.spec.whatwg.org/#dom-url-hostname
std::string Url::hostname() const { return host_ ? serialize_host(*host_) : std::string{}; }

// https://url.spec.whatwg.org/#dom-url-port
std::string Url::port_string() const {
  std::string output;
  if (port_) append_port(output, *port_);
  return output;
}

// https://url.spec.whatwg.org/#dom-url-pathname (the URL path serializer)
std::string_view Url::pathname() const { return path_; }

// https://url.spec.whatwg.org/#dom-url-search
std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

// https://url.spec.whatwg.org/#dom-url-hash
std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

void Url::set_query(std::optional<std::string> query) {
  if (!query) {
    query_.reset();
    return;
  }
  // As the search setter's basic URL parse in query state: percent-encode with
  // the special-query or query percent-encode set. "%" is in neither, so an
  // already encoded query is unchanged.
  query_ = percent_encode(*query, special_ ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
}

}  // namespace varnel::url
