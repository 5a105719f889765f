/*
 * Builds a compiled URL pattern from a constructor string and tests parsed URLs against it. parse
 * checks the UTF-8, runs the constructor-string parser and fills every component it left missing
 * with "*". It compiles the protocol first, because whether that protocol matches a special scheme
 * chooses the hostname and pathname encodings; then it compiles the rest and empties a literal
 * port equal to the protocol's default. test turns a Url record into UrlComponents and passes them
 * to match, which needs every component to match.
 */
#include "url/url_pattern.h"

#include <charconv>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>
#include <variant>

#include "base/utf8.h"
#include "url/pattern/canonicalize.h"
#include "url/pattern/constructor_string_parser.h"
#include "url/url.h"

namespace varnel::url {

namespace {

using pattern::Component;
using pattern::Encoding;
using pattern::index_of;
using pattern::SlashBeforeWildcard;
using Part = UrlPattern::Part;

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool is_ipv6_pattern(std::string_view hostname) {
  // Keeps hostname[1] in range; a lone "[" is therefore not an IPv6 pattern.
  if (hostname.size() < 2) return false;
  // A leading "[" or an escaped "\[" both count, e.g. "[::1]" or "\[::1]".
  return hostname[0] == '[' || (hostname[0] == '\\' && hostname[1] == '[');
}

}  // namespace

Outcome<UrlPattern> UrlPattern::parse(std::string_view constructor_string) {
  // Invalid UTF-8 is refused before any tokenizing.
  if (!utf8::is_valid(constructor_string)) {
    return Err{std::string("URL pattern is not valid UTF-8")};
  }
  auto parsed = pattern::parse_constructor_string(constructor_string);
  if (!parsed) return Err{parsed.error()};
  // init holds one optional string per Part, found with index_of; an empty optional means the
  // constructor string gave no text for that component.
  pattern::ParsedInit init = std::move(parsed).value();

  // There is no base URL to take a protocol from.
  if (!init[index_of(Part::Protocol)]) {
    return Err{std::string("URL pattern has no protocol, and there is no base URL")};
  }

  // Completion: missing or empty search and hash, and a missing, empty or "/"
  // path, match anything; every other missing component too.
  auto& search = init[index_of(Part::Search)];
  auto& hash = init[index_of(Part::Hash)];
  auto& pathname = init[index_of(Part::Pathname)];
  if (search && search->empty()) search.reset();
  if (hash && hash->empty()) hash.reset();
  if (pathname && (pathname->empty() || *pathname == "/")) pathname.reset();
  for (auto& component : init) {
    if (!component) component = "*";
  }

  UrlPattern pattern;
  // On failure the error is returned and components_ is left untouched for that part.
  auto compile = [&](Part part, Encoding encoding, SlashBeforeWildcard slash) -> Outcome<> {
    auto component = Component::compile(*init[index_of(part)], encoding, slash);
    if (!component) return Err{component.error()};
    pattern.components_[index_of(part)] = std::move(component).value();
    return Ok{};
  };

  if (auto r = compile(Part::Protocol, Encoding::Protocol, SlashBeforeWildcard::Literal); !r) return Err{r.error()};
  // The protocol must be compiled before this line, since the encodings below depend on it.
  bool const special = pattern.components_[index_of(Part::Protocol)].matches_special_scheme();

  std::string const& hostname = *init[index_of(Part::Hostname)];
  // The IPv6 check comes before the special check, so "[::1]" under "https" still gets the IPv6
  // hostname encoding.
  Encoding const host_encoding = is_ipv6_pattern(hostname) ? Encoding::Ipv6Hostname
                                 : special                 ? Encoding::SpecialHostname
                                                           : Encoding::OpaqueHostname;
  Encoding const path_encoding = special ? Encoding::Pathname : Encoding::OpaquePathname;

  // In a special pathname a "/" right before a wildcard is the part's prefix.
  SlashBeforeWildcard const path_slash = special ? SlashBeforeWildcard::Prefix : SlashBeforeWildcard::Literal;
  // Protocol is absent from this list because it was compiled above.
  for (auto [part, encoding, slash] : {
           std::tuple{Part::Username, Encoding::Userinfo, SlashBeforeWildcard::Literal},
           std::tuple{Part::Password, Encoding::Userinfo, SlashBeforeWildcard::Literal},
           std::tuple{Part::Hostname, host_encoding, SlashBeforeWildcard::Literal},
           std::tuple{Part::Port, Encoding::Port, SlashBeforeWildcard::Literal},
           std::tuple{Part::Pathname, path_encoding, path_slash},
           std::tuple{Part::Search, Encoding::Search, SlashBeforeWildcard::Literal},
           std::tuple{Part::Hash, Encoding::Hash, SlashBeforeWildcard::Literal},
       }) {
    if (auto r = compile(part, encoding, slash); !r) return Err{r.error()};
  }

  // A literal port equal to the literal protocol's default port is written as
  // the URL parser writes it: not at all.
  // NOTE: the Standard compares the pattern text with the default port before
  // canonicalising it; comparing afterwards also catches "0443".
  Component& port = pattern.components_[index_of(Part::Port)];
  Component const& protocol = pattern.components_[index_of(Part::Protocol)];
  // Applies only when each component is a single piece. For example, protocol "https" and port
  // "443" give default_port 443, whose text "443" equals the piece, so the piece is cleared.
  if (port.pieces.size() == 1 && protocol.pieces.size() == 1) {
    auto const fallback = default_port(protocol.pieces[0]);
    if (fallback && port.pieces[0] == std::to_string(*fallback)) {
      port.pieces[0].clear();
      // Rebuilds the port's pattern string from the cleared piece, so it reads "".
      port.set_pattern_string();
    }
  }
  return pattern;
}

// ---------------------------------------------------------------------------
// Matching — https://urlpattern.spec.whatwg.org/#url-pattern-match

bool UrlPattern::match(UrlComponents const& c) const {
  // The components most likely to differ go first.
  return components_[index_of(Part::Hostname)].matches(c.hostname) &&
         components_[index_of(Part::Protocol)].matches(c.protocol) &&
         components_[index_of(Part::Port)].matches(c.port) &&
         components_[index_of(Part::Pathname)].matches(c.pathname) &&
         components_[index_of(Part::Username)].matches(c.username) &&
         components_[index_of(Part::Password)].matches(c.password) &&
         components_[index_of(Part::Search)].matches(c.search) &&
         components_[index_of(Part::Hash)].matches(c.hash);
}

bool UrlPattern::test(Url const& url) const {
  // https://urlpattern.spec.whatwg.org/#url-pattern-match, step "input is a
  // URL": the record's components, "" for those it lacks.
  std::string host_text;
  // A view that must not outlive host_text or the URL it points into.
  std::string_view hostname;
  if (auto const& host = url.host()) {
    // A domain's value is used as it stands; every other host kind goes through serialize_host.
    if (auto const* domain = std::get_if<Domain>(&*host)) {
      hostname = domain->value;
    } else {
      host_text = serialize_host(*host);
      hostname = host_text;
    }
  }
  char port_text[8];
  std::string_view port;
  if (auto const number = url.port()) {
    auto const [end, ec] = std::to_chars(port_text, port_text + sizeof port_text, *number);
    if (ec == std::errc()) port = std::string_view(port_text, static_cast<std::size_t>(end - port_text));
  }
  // An absent query and an empty one both reach match as "", as do fragments.
  auto const& query = url.query();
  auto const& fragment = url.fragment();
  // Every view here points into url, host_text or port_text, all alive until match returns.
  return match(UrlComponents{
      .protocol = url.scheme(),
      .username = url.username(),
      .password = url.password(),
      .hostname = hostname,
      .port = port,
      .pathname = url.pathname(),
      .search = query ? std::string_view(*query) : std::string_view(),
      .hash = fragment ? std::string_view(*fragment) : std::string_view(),
  });
}

}  // namespace varnel::url
