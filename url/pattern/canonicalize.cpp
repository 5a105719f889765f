#include "url/pattern/canonicalize.h"

#include <cstdint>
#include <variant>
#include <vector>

#include "base/ascii.h"
#include "url/internal.h"
#include "url/url.h"

namespace varnel::url::pattern {

namespace {

using detail::is_double_dot_segment;
using detail::is_forbidden_domain_code_point;
using detail::is_single_dot_segment;

using Canonical = Outcome<std::string>;

// The basic URL parser drops every ASCII tab or newline from its input before
// it starts; the canonicalisers below that run it do the same.
std::string strip_tab_newline(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol — parses
// value + "://dummy.test" and keeps the scheme.
Canonical canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  std::string input = strip_tab_newline(value);
  // The parser trims leading C0 controls and spaces.
  std::size_t start = 0;
  while (start < input.size() && static_cast<unsigned char>(input[start]) <= 0x20) ++start;
  input.erase(0, start);
  // https://url.spec.whatwg.org/#scheme-start-state, #scheme-state
  bool valid = !input.empty() && is_ascii_alpha(input[0]);
  for (char& c : input) {
    valid = valid && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.');
    c = to_ascii_lower(c);
  }
  if (!valid) return Err{"invalid protocol \"" + std::string(value) + "\""};
  return input;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname, with the
// host parser of special URLs: lower case, IDNA, IPv4 normalised.
// NOTE: the Standard runs the host parser on a URL with no scheme (an opaque
// host), which keeps upper case; like the web engines, a pattern whose
// protocol matches a special scheme gets the special host parser instead, so
// that its literal host compares with the host of the URLs it is tested on.
// Text next to a wildcard is only a fragment of a host name and is not run
// through the host parser as a whole (it may look like part of an IPv4
// address): ASCII fragments are lower-cased and checked for forbidden domain
// code points, other fragments go through domain-to-ASCII.
Canonical canonicalize_special_hostname(std::string_view value, LiteralText extent) {
  std::string const input = strip_tab_newline(value);
  if (input.empty()) return std::string();
  bool const fragment = extent == LiteralText::BesideWildcard;
  bool ascii = true;
  for (char c : input) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (fragment && ascii) {
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
      if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return Err{"invalid hostname \"" + std::string(value) + "\""};
      out.push_back(to_ascii_lower(c));
    }
    return out;
  }
  auto host = parse_host(input, HostKind::Special);
  if (!host) return Err{"invalid hostname \"" + std::string(value) + "\": " + std::string(describe(host.error()))};
  if (fragment && !std::holds_alternative<Domain>(host.value())) {
    return Err{"invalid hostname \"" + std::string(value) + "\""};
  }
  return serialize_host(host.value());
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname (opaque host).
Canonical canonicalize_opaque_hostname(std::string_view value) {
  std::string const input = strip_tab_newline(value);
  if (input.empty()) return std::string();
  auto host = parse_host(input, HostKind::Opaque);
  if (!host) return Err{"invalid hostname \"" + std::string(value) + "\": " + std::string(describe(host.error()))};
  return serialize_host(host.value());
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Canonical canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
      return Err{"invalid IPv6 hostname \"" + std::string(value) + "\""};
    }
    out.push_back(to_ascii_lower(c));
  }
  return out;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port — decimal digits
// only, at most 65535, written without leading zeros.
Canonical canonicalize_port(std::string_view value) {
  std::string const input = strip_tab_newline(value);
  if (input.empty()) return std::string();
  std::uint32_t port = 0;
  for (char c : input) {
    if (!is_ascii_digit(c)) return Err{"invalid port \"" + std::string(value) + "\""};
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return Err{"port \"" + std::string(value) + "\" is out of range"};
  }
  return std::to_string(port);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname — runs the path
// start state of the URL parser (on a URL with no scheme), which resolves
// dot segments and percent-encodes with the path percent-encode set.
Canonical canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // 2.–4. Without a leading "/", parse "/-" + value and take the "/-" off.
  bool const leading_slash = value.front() == '/';
  std::string const input = (leading_slash ? std::string() : std::string("/-")) + strip_tab_newline(value);

  // https://url.spec.whatwg.org/#path-start-state then #path-state, with a
  // state override: "?" and "#" are path code points here, not delimiters.
  std::vector<std::string> path;
  std::size_t const first = (!input.empty() && input[0] == '/') ? 1 : 0;
  std::size_t segment_start = first;
  for (std::size_t i = first; i <= input.size(); ++i) {
    bool const at_end = i == input.size();
    if (!at_end && input[i] != '/') continue;
    std::string_view const segment = std::string_view(input).substr(segment_start, i - segment_start);
    if (is_double_dot_segment(segment)) {
      if (!path.empty()) path.pop_back();
      if (at_end) path.emplace_back();
    } else if (is_single_dot_segment(segment)) {
      if (at_end) path.emplace_back();
    } else {
      path.push_back(percent_encode(segment, PercentEncodeSet::Path));
    }
    segment_start = i + 1;
  }

  // https://url.spec.whatwg.org/#url-path-serializer
  std::string result;
  for (std::string const& segment : path) {
    result += '/';
    result += segment;
  }
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

}  // namespace

Outcome<std::string> canonicalize(Encoding encoding, std::string_view value, LiteralText extent) {
  switch (encoding) {
    case Encoding::Protocol:
      return canonicalize_protocol(value);
    case Encoding::Userinfo:
      // https://urlpattern.spec.whatwg.org/#canonicalize-a-username, #canonicalize-a-password
      return percent_encode(value, PercentEncodeSet::Userinfo);
    case Encoding::SpecialHostname:
      return canonicalize_special_hostname(value, extent);
    case Encoding::OpaqueHostname:
      return canonicalize_opaque_hostname(value);
    case Encoding::Ipv6Hostname:
      return canonicalize_ipv6_hostname(value);
    case Encoding::Port:
      return canonicalize_port(value);
    case Encoding::Pathname:
      return canonicalize_pathname(value);
    case Encoding::OpaquePathname:
      // https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
      return percent_encode(strip_tab_newline(value), PercentEncodeSet::C0Control);
    case Encoding::Search:
      // https://urlpattern.spec.whatwg.org/#canonicalize-a-search
      return percent_encode(strip_tab_newline(value), PercentEncodeSet::Query);
    case Encoding::Hash:
      // https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
      return percent_encode(strip_tab_newline(value), PercentEncodeSet::Fragment);
  }
  return std::string();
}

}  // namespace varnel::url::pattern
