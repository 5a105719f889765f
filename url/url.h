#pragma once
// WHATWG URL Standard (https://url.spec.whatwg.org/): the URL record and its
// parser, hosts, origins, percent-encoding and application/x-www-form-urlencoded.
// Every address the program judges, joins or hands on goes through here, so the
// parser follows the Standard step by step and is checked against the
// web-platform-tests conformance data.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

namespace varnel::url {

// ---------------------------------------------------------------------------
// Errors

// Why a parse failed. Each value is one of the Standard's validation errors
// that makes the parser return failure; describe() gives a readable name that
// includes the Standard's own name for it.
enum class UrlError : std::uint8_t {
  MissingSchemeNonRelativeUrl,  // no scheme, and no base that a relative URL could use
  HostMissing,                  // an empty host where one is required
  DomainToAscii,                // UTS #46 processing of the domain failed
  DomainInvalidCodePoint,       // the domain holds a forbidden domain code point
  HostInvalidCodePoint,         // an opaque host holds a forbidden host code point
  Ipv4TooManyParts,
  Ipv4NonNumericPart,
  Ipv4OutOfRangePart,
  Ipv6Unclosed,
  Ipv6InvalidCompression,
  Ipv6TooManyPieces,
  Ipv6MultipleCompression,
  Ipv6InvalidCodePoint,
  Ipv6TooFewPieces,
  Ipv4InIpv6TooManyPieces,
  Ipv4InIpv6InvalidCodePoint,
  Ipv4InIpv6OutOfRangePart,
  Ipv4InIpv6TooFewParts,
  PortOutOfRange,
  PortInvalid,
};

// A readable name of the error, e.g. "empty host (host-missing)".
[[nodiscard]] std::string_view describe(UrlError error);

// ---------------------------------------------------------------------------
// Hosts — https://url.spec.whatwg.org/#concept-host

// A domain as domain-to-ASCII leaves it: lower case, ASCII, never empty.
struct Domain {
  std::string value;
  friend bool operator==(Domain const&, Domain const&) = default;
};
// An IPv4 address as a 32-bit number (192.0.2.1 is 0xC0000201).
struct Ipv4 {
  std::uint32_t address = 0;
  friend bool operator==(Ipv4 const&, Ipv4 const&) = default;
};
// An IPv6 address as eight 16-bit pieces.
struct Ipv6 {
  std::array<std::uint16_t, 8> pieces{};
  friend bool operator==(Ipv6 const&, Ipv6 const&) = default;
};
// The host of a non-special URL: percent-encoded ASCII, never empty.
struct Opaque {
  std::string value;
  friend bool operator==(Opaque const&, Opaque const&) = default;
};
// The empty host (file:///x, or a non-special URL with "//" and nothing after).
struct Empty {
  friend bool operator==(Empty const&, Empty const&) = default;
};
using Host = std::variant<Domain, Ipv4, Ipv6, Opaque, Empty>;

// https://url.spec.whatwg.org/#concept-host-serializer
[[nodiscard]] std::string serialize_host(Host const& host);

// Whether a host is parsed for a special URL (domain, IPv4) or not (opaque).
enum class HostKind : bool { Special, Opaque };

// https://url.spec.whatwg.org/#concept-host-parser — for callers that need a
// host on its own (the URL parser uses the same function).
[[nodiscard]] Result<Host, UrlError> parse_host(std::string_view input, HostKind kind);

// ---------------------------------------------------------------------------
// URL record — https://url.spec.whatwg.org/#concept-url

// A parsed URL. Built only by parse_url, so every value is a valid URL whose
// href() parses back to itself. Raw accessors give the record's components;
// the WHATWG API getters (href() ... hash()) give the URL interface's strings.
class Url {
 public:
  // Raw components.
  [[nodiscard]] std::string_view scheme() const { return scheme_; }
  [[nodiscard]] std::string_view username() const { return username_; }
  [[nodiscard]] std::string_view password() const { return password_; }
  [[nodiscard]] std::optional<Host> const& host() const { return host_; }
  // The port, or nothing when absent or equal to the scheme's default port.
  [[nodiscard]] std::optional<std::uint16_t> port() const { return port_; }
  [[nodiscard]] bool has_opaque_path() const { return opaque_path_; }
  // The path's segments, views into this URL. Empty for an opaque path (see
  // pathname()) and for an empty path.
  [[nodiscard]] std::vector<std::string_view> path_segments() const;
  [[nodiscard]] std::optional<std::string> const& query() const { return query_; }
  [[nodiscard]] std::optional<std::string> const& fragment() const { return fragment_; }
  // https://url.spec.whatwg.org/#is-special
  [[nodiscard]] bool is_special() const { return special_; }

  // WHATWG URL API getters — https://url.spec.whatwg.org/#api
  [[nodiscard]] std::string href() const;           // the URL serializer's output
  [[nodiscard]] std::string protocol() const;       // "https:"
  [[nodiscard]] std::string host_string() const;    // host[:port], "" without a host
  [[nodiscard]] std::string hostname() const;       // serialised host, "" without one
  [[nodiscard]] std::string port_string() const;    // "8080", or ""
  [[nodiscard]] std::string_view pathname() const;  // "/a/b", or the opaque path
  [[nodiscard]] std::string search() const;         // "?q" or "" (an empty query too)
  [[nodiscard]] std::string hash() const;           // "#f" or "" (an empty fragment too)

  // Replaces the query; nothing removes it. The text is percent-encoded with
  // the URL's query percent-encode set, as the URL API's search setter does,
  // so text that is already encoded (serialize_form's output) is kept as is
  // and no "#" can end up inside the query.
  void set_query(std::optional<std::string> query);

  friend bool operator==(Url const&, Url const&) = default;

 private:
  friend class Parser;
  Url() = default;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  // The path kept as its serialisation: "" (no segments) or "/" followed by
  // the segments joined by "/" — or, with opaque_path_, the opaque path itself.
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  bool opaque_path_ = false;
  bool special_ = false;
};

// https://url.spec.whatwg.org/#concept-basic-url-parser (no encoding override,
// no state override). The input is UTF-8; invalid sequences read as U+FFFD.
[[nodiscard]] Result<Url, UrlError> parse_url(std::string_view input, Url const* base = nullptr);

// https://url.spec.whatwg.org/#default-port — nothing for non-special schemes
// and for "file".
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

// ---------------------------------------------------------------------------
// Origins — https://html.spec.whatwg.org/multipage/browsers.html#concept-origin

// An origin: a (scheme, host, port) tuple or an opaque origin. An opaque origin
// is equal only to itself and its copies; each url_origin call that yields one
// makes a new one.
class Origin {
 public:
  struct Tuple {
    std::string scheme;
    Host host;
    std::uint16_t port = 0;  // always set: the scheme's default when the URL has none
    friend bool operator==(Tuple const&, Tuple const&) = default;
  };
  struct Opaque {
    std::uint64_t id = 0;  // identity of this opaque origin
    friend bool operator==(Opaque const&, Opaque const&) = default;
  };

  explicit Origin(Tuple tuple) : state_(std::move(tuple)) {}
  // A new opaque origin, distinct from every other.
  [[nodiscard]] static Origin new_opaque();

  [[nodiscard]] bool is_opaque() const { return std::holds_alternative<Opaque>(state_); }
  // The tuple, or nullptr for an opaque origin.
  [[nodiscard]] Tuple const* tuple() const { return std::get_if<Tuple>(&state_); }

  // https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
  // "null" for an opaque origin; scheme "://" host, then ":" port only when the
  // port is not the scheme's default.
  [[nodiscard]] std::string serialize() const;

  friend bool operator==(Origin const&, Origin const&) = default;

 private:
  explicit Origin(Opaque opaque) : state_(opaque) {}
  std::variant<Tuple, Opaque> state_;
};

// https://url.spec.whatwg.org/#concept-url-origin
[[nodiscard]] Origin url_origin(Url const& url);

// https://html.spec.whatwg.org/multipage/browsers.html#same-origin
[[nodiscard]] bool same_origin(Origin const& a, Origin const& b);

// ---------------------------------------------------------------------------
// Percent-encoding — https://url.spec.whatwg.org/#percent-encoded-bytes

// The Standard's percent-encode sets, each a superset of the C0 control set.
enum class PercentEncodeSet : std::uint8_t {
  C0Control,       // https://url.spec.whatwg.org/#c0-control-percent-encode-set
  Fragment,        // https://url.spec.whatwg.org/#fragment-percent-encode-set
  Query,           // https://url.spec.whatwg.org/#query-percent-encode-set
  SpecialQuery,    // https://url.spec.whatwg.org/#special-query-percent-encode-set
  Path,            // https://url.spec.whatwg.org/#path-percent-encode-set
  Userinfo,        // https://url.spec.whatwg.org/#userinfo-percent-encode-set
  Component,       // https://url.spec.whatwg.org/#component-percent-encode-set
  FormUrlencoded,  // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
};

enum class SpaceAsPlus : bool { No, Yes };

// https://url.spec.whatwg.org/#string-percent-encode-after-encoding (UTF-8):
// every byte in `set` (all non-ASCII bytes included) becomes %XX, upper-case.
[[nodiscard]] std::string percent_encode(std::string_view input, PercentEncodeSet set,
                                         SpaceAsPlus space_as_plus = SpaceAsPlus::No);
// The same, appending to `out`.
void append_percent_encoded(std::string& out, std::string_view input, PercentEncodeSet set,
                            SpaceAsPlus space_as_plus = SpaceAsPlus::No);

// https://url.spec.whatwg.org/#percent-decode — bytes in, bytes out; a "%" not
// followed by two hex digits is kept as it is.
[[nodiscard]] std::string percent_decode(std::string_view input);

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom, kept as UTF-8:
// each invalid sequence becomes U+FFFD; a leading BOM stays.
[[nodiscard]] std::string utf8_decode_without_bom(std::string_view bytes);
// The same, appended to `out`. Each invalid byte becomes at most three, so
// `out` reserved for 3 * bytes.size() more never grows (nor leaves a copy of
// the text behind in freed memory).
void append_utf8_decoded(std::string& out, std::string_view bytes);

// ---------------------------------------------------------------------------
// application/x-www-form-urlencoded — https://url.spec.whatwg.org/#application/x-www-form-urlencoded

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// https://url.spec.whatwg.org/#concept-urlencoded-parser — split on "&", then
// on the first "=", "+" as space, percent-decode, UTF-8 decode with U+FFFD.
[[nodiscard]] QueryPairs read_query(std::string_view input);

// https://url.spec.whatwg.org/#concept-urlencoded-serializer
[[nodiscard]] std::string serialize_form(std::span<std::pair<std::string, std::string> const> pairs);

// Appends `pairs` to the URL's query as URLSearchParams.append followed by its
// update steps do: the existing query is read as pairs, the new pairs follow,
// and the whole list is serialised back (an empty result removes the query).
void append_query(Url& url, std::span<std::pair<std::string, std::string> const> pairs);

}  // namespace varnel::url
