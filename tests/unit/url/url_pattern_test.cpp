// URL Pattern subset: constructor-string parsing, completion, canonical
// literal text, matching, and the address spoofs the access grant must refuse.

#include "url/url_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "url/url.h"

namespace varnel::url {
namespace {

using Part = UrlPattern::Part;

// Runs `rows` (name, url, expected) against one pattern.
struct MatchRow {
  char const* name;
  std::string_view url;
  bool expected;
};
template <std::size_t N>
void expect_matches(std::string_view pattern_text, MatchRow const (&rows)[N]) {
  auto const p = UrlPattern::parse(pattern_text);
  ASSERT_TRUE(p.has_value()) << pattern_text << ": " << p.error();
  for (MatchRow const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const url = parse_url(row.url);
    ASSERT_TRUE(url.has_value()) << row.url;
    EXPECT_EQ(p->test(url.value()), row.expected) << pattern_text << " vs " << row.url;
  }
}

TEST(UrlPattern, ConstructorStringComponentsAfterCompletion) {
  struct Row {
    char const* name;
    std::string_view text;
    std::string_view protocol, username, password, hostname, port, pathname, search, hash;
  };
  Row const rows[] = {
      {"grant pattern", "https://varnel.app/*", "https", "*", "*", "varnel.app", "", "/*", "*", "*"},
      {"no path", "https://varnel.app", "https", "*", "*", "varnel.app", "", "*", "*", "*"},
      {"root path", "https://varnel.app/", "https", "*", "*", "varnel.app", "", "*", "*", "*"},
      {"empty search and hash", "https://varnel.app?#", "https", "*", "*", "varnel.app", "", "*", "*", "*"},
      {"search and hash", "https://varnel.app/x?q=1#f", "https", "*", "*", "varnel.app", "", "/x", "q=1", "f"},
      {"upper-case protocol and host", "HTTPS://Varnel.APP/*", "https", "*", "*", "varnel.app", "", "/*", "*", "*"},
      {"default port dropped", "https://varnel.app:443/*", "https", "*", "*", "varnel.app", "", "/*", "*", "*"},
      {"default port with zeros", "https://varnel.app:0443/*", "https", "*", "*", "varnel.app", "", "/*", "*", "*"},
      {"other port kept", "https://varnel.app:8443/*", "https", "*", "*", "varnel.app", "8443", "/*", "*", "*"},
      {"http default port", "http://varnel.app:80/*", "http", "*", "*", "varnel.app", "", "/*", "*", "*"},
      {"dot segments", "https://varnel.app/a/../b/./c", "https", "*", "*", "varnel.app", "", "/b/c", "*", "*"},
      {"path percent-encoded", "https://varnel.app/a b", "https", "*", "*", "varnel.app", "", "/a%20b", "*", "*"},
      {"IDNA host", "https://b\xC3\xBC" "cher.example/*", "https", "*", "*", "xn--bcher-kva.example", "", "/*", "*",
       "*"},
      {"IPv4 host", "https://127.0.0.1:8443/*", "https", "*", "*", "127.0.0.1", "8443", "/*", "*", "*"},
      {"IPv6 host", "https://[\\:\\:1]:8443/*", "https", "*", "*", "[\\:\\:1]", "8443", "/*", "*", "*"},
      {"wildcard host", "https://*.Varnel.app/*", "https", "*", "*", "*.varnel.app", "", "/*", "*", "*"},
      {"user name", "https://u@varnel.app/*", "https", "u", "*", "varnel.app", "", "/*", "*", "*"},
      {"escaped wildcard", "https://varnel.app/\\*", "https", "*", "*", "varnel.app", "", "/\\*", "*", "*"},
      {"protocol only", "https:", "https", "*", "*", "", "", "*", "*", "*"},
      {"non-special scheme", "custom://Host/*", "custom", "*", "*", "Host", "", "/*", "*", "*"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const parsed = UrlPattern::parse(row.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    UrlPattern const& p = parsed.value();
    EXPECT_EQ(p.component(Part::Protocol), row.protocol);
    EXPECT_EQ(p.component(Part::Username), row.username);
    EXPECT_EQ(p.component(Part::Password), row.password);
    EXPECT_EQ(p.component(Part::Hostname), row.hostname);
    EXPECT_EQ(p.component(Part::Port), row.port);
    EXPECT_EQ(p.component(Part::Pathname), row.pathname);
    EXPECT_EQ(p.component(Part::Search), row.search);
    EXPECT_EQ(p.component(Part::Hash), row.hash);
  }
}

TEST(UrlPattern, UnsupportedOrInvalidPatternsAreRefused) {
  struct Row {
    char const* name;
    std::string_view text;
    std::string_view error_part;
  };
  Row const rows[] = {
      {"relative", "/app/*", "no protocol"},
      {"named group", "https://varnel.app/:id", "named groups"},
      {"regexp group", "https://varnel.app/(.*)", "regular-expression groups"},
      {"braces group", "https://varnel.app/{a}?", "groups \"{...}\""},
      {"optional wildcard", "https://varnel.app/*?", "modifiers"},
      {"repeated wildcard", "https://varnel.app/**", "modifiers"},
      {"stray modifier", "https://varnel.app/a+b", "must be escaped"},
      {"trailing escape", "https://varnel.app/\\", "escapes nothing"},
      {"port out of range", "https://varnel.app:99999/*", "out of range"},
      {"port not a number", "https://varnel.app:8x/*", "invalid port"},
      {"forbidden host code point", "https://bad^host/*", "invalid hostname"},
      {"forbidden code point in host fragment", "https://*.bad^host/*", "invalid hostname"},
      {"bad protocol", "ht tp://varnel.app/*", "invalid protocol"},
      {"unescaped colon in path", "https://varnel.app/a:1", "must be escaped"},
      {"invalid UTF-8", "https://varnel.app/\xFF", "UTF-8"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const parsed = UrlPattern::parse(row.text);
    ASSERT_FALSE(parsed.has_value()) << row.text;
    EXPECT_NE(parsed.error().find(row.error_part), std::string::npos) << parsed.error();
  }
}

TEST(UrlPattern, GrantPatternMatchesEveryAddressOfTheOrigin) {
  MatchRow const rows[] = {
      {"root", "https://varnel.app/", true},
      {"no slash", "https://varnel.app", true},
      {"path", "https://varnel.app/app/inbox", true},
      {"query", "https://varnel.app/app?org=7", true},
      {"fragment naming an organisation", "https://varnel.app/app#org=7", true},
      {"query and fragment", "https://varnel.app/?a=1#b", true},
      {"empty query and fragment", "https://varnel.app/?#", true},
      {"upper-case host", "https://VARNEL.APP/x", true},
      {"explicit default port", "https://varnel.app:443/x", true},
      {"credentials", "https://user:pw@varnel.app/", true},
  };
  expect_matches("https://varnel.app/*", rows);
}

TEST(UrlPattern, LiteralAndWildcardPieces) {
  MatchRow const in_path[] = {
      {"prefix only", "https://varnel.app/app/", true},
      {"below prefix", "https://varnel.app/app/x/y", true},
      {"sibling sharing the prefix text", "https://varnel.app/apple", false},
      {"the parent", "https://varnel.app/", false},
  };
  expect_matches("https://varnel.app/app/*", in_path);

  MatchRow const pieces_in_order[] = {
      {"all pieces adjacent", "https://varnel.app/abc", true},
      {"text between", "https://varnel.app/aXbYc", true},
      {"repeated piece", "https://varnel.app/abbc", true},
      {"last piece also in the middle", "https://varnel.app/acbc", true},
      {"middle piece missing", "https://varnel.app/ac", false},
      {"pieces out of order", "https://varnel.app/acb", false},
  };
  expect_matches("https://varnel.app/a*b*c", pieces_in_order);

  MatchRow const host_wildcard[] = {
      {"subdomain", "https://a.varnel.app/", true},
      {"deeper subdomain", "https://a.b.varnel.app/", true},
      {"the domain itself", "https://varnel.app/", false},
      {"suffix attack", "https://a.varnel.app.evil.example/", false},
  };
  expect_matches("https://*.varnel.app/*", host_wildcard);

  MatchRow const literal_search_hash[] = {
      {"exact", "https://varnel.app/x?q=1#f", true},
      {"other search", "https://varnel.app/x?q=2#f", false},
      {"no hash", "https://varnel.app/x?q=1", false},
  };
  expect_matches("https://varnel.app/x?q=1#f", literal_search_hash);

  MatchRow const encoded_path[] = {
      {"parser encodes the space", "https://varnel.app/a b", true},
      {"already encoded", "https://varnel.app/a%20b", true},
  };
  expect_matches("https://varnel.app/a b", encoded_path);
}

TEST(UrlPattern, PortComponent) {
  MatchRow const explicit_port[] = {
      {"that port", "https://localhost:8443/", true},
      {"default port", "https://localhost/", false},
      {"other port", "https://localhost:8444/", false},
  };
  expect_matches("https://localhost:8443/*", explicit_port);

  MatchRow const ip_host[] = {
      {"IPv4", "https://127.0.0.1:8443/a", true},
      {"IPv4 written short", "https://127.1:8443/a", true},
      {"other address", "https://127.0.0.2:8443/a", false},
  };
  expect_matches("https://127.0.0.1:8443/*", ip_host);

  MatchRow const ipv6_host[] = {
      {"loopback", "https://[::1]/", true},
      {"written in full", "https://[0:0:0:0:0:0:0:1]/", true},
      {"other address", "https://[::2]/", false},
  };
  expect_matches("https://[\\:\\:1]/*", ipv6_host);
}

TEST(UrlPattern, NonSpecialSchemes) {
  MatchRow const rows[] = {
      {"same", "custom://Host/a", true},
      {"host case differs", "custom://host/a", false},
      {"other scheme", "https://Host/a", false},
  };
  expect_matches("custom://Host/*", rows);
}

// Spoofed addresses that must not pass for the service origin.
TEST(UrlPatternSecurity, ServiceLookalikeAddressesAreRefused) {
  MatchRow const rows[] = {
      {"scheme downgrade", "http://varnel.app/", false},
      {"websocket scheme", "wss://varnel.app/", false},
      {"other port", "https://varnel.app:8443/", false},
      {"subdomain", "https://sub.varnel.app/", false},
      {"suffix domain", "https://varnel.app.evil.example/", false},
      {"prefix domain", "https://evilvarnel.app/", false},
      {"trailing-dot host", "https://varnel.app./", false},
      {"credentials naming the origin", "https://varnel.app@evil.example/", false},
      {"credentials with a port-like password", "https://varnel.app:443@evil.example/", false},
      {"origin in the path", "https://evil.example/varnel.app/", false},
      {"origin in the query", "https://evil.example/?https://varnel.app/", false},
      {"origin in the fragment", "https://evil.example/#https://varnel.app/", false},
      {"blob wrapping the origin", "blob:https://varnel.app/0b1e", false},
      {"data page", "data:text/html,https://varnel.app/", false},
      {"javascript", "javascript:'https://varnel.app/'", false},
      {"file", "file:///varnel.app/", false},
      {"punycode lookalike", "https://xn--varnl-yva.app/", false},
  };
  expect_matches("https://varnel.app/*", rows);
}

}  // namespace
}  // namespace varnel::url
