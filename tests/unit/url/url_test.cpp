// Focused tests of the url layer: the parts the program leans on (origins,
// query pairs, joins onto the service origin, dot segments) and the parts the
// web-platform-tests data does not reach (error kinds, raw components,
// percent-encode sets, byte input).

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace varnel::url {
namespace {

Url parse_ok(std::string_view input, Url const* base = nullptr) {
  auto result = parse_url(input, base);
  if (!result) {
    ADD_FAILURE() << "cannot parse " << input << ": " << describe(result.error());
    return std::move(parse_url("invalid:").value());
  }
  return std::move(result).value();
}

// ---------------------------------------------------------------------------
// Origins

TEST(UrlOrigin, Serialisation) {
  struct Row {
    std::string_view name;
    std::string_view input;
    std::string_view origin;
  };
  Row const rows[] = {
      {"https default port dropped", "https://EXAMPLE.com:443/a?b#c", "https://example.com"},
      {"https other port kept", "https://example.com:8443/", "https://example.com:8443"},
      {"http default port", "http://example.com:80/", "http://example.com"},
      {"http port 443 is not its default", "http://example.com:443/", "http://example.com:443"},
      {"ws and wss", "wss://example.com:443/", "wss://example.com"},
      {"ftp", "ftp://example.com:21/", "ftp://example.com"},
      {"IPv6 host", "http://[::1]:8080/", "http://[::1]:8080"},
      {"IDN host", "https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example"},
      {"blob wrapping https", "blob:https://example.com:443/4b5c-uuid", "https://example.com"},
      {"blob wrapping http with port", "blob:http://example.org:88/x", "http://example.org:88"},
      {"blob wrapping file", "blob:file:///etc/hosts", "null"},
      {"blob wrapping data", "blob:data:text/plain,x", "null"},
      {"blob wrapping nothing", "blob:d3958f5c-0777-0845-9dcf-2cb28783acaf", "null"},
      {"blob wrapping blob", "blob:blob:https://example.com/", "null"},
      {"data", "data:text/html,<p>x", "null"},
      {"about", "about:blank", "null"},
      {"file", "file:///C:/x", "null"},
      {"mailto", "mailto:someone@example.com", "null"},
      {"custom scheme", "varnel-app://localhost/index.html", "null"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    Url const url = parse_ok(row.input);
    Origin const origin = url_origin(url);
    EXPECT_EQ(origin.serialize(), row.origin);
    EXPECT_EQ(origin.is_opaque(), row.origin == "null");
  }
}

TEST(UrlOrigin, TupleHoldsTheDefaultPort) {
  Origin const origin = url_origin(parse_ok("https://example.com/"));
  ASSERT_NE(origin.tuple(), nullptr);
  EXPECT_EQ(origin.tuple()->scheme, "https");
  EXPECT_EQ(origin.tuple()->host, Host{Domain{"example.com"}});
  EXPECT_EQ(origin.tuple()->port, 443);
}

// Same-origin against a service origin, and addresses made to look like it.
TEST(UrlOriginSecurity, LookalikesOfTheServiceOriginAreNotSameOrigin) {
  Origin const service = url_origin(parse_ok("https://Varnel.App"));
  struct Row {
    std::string_view name;
    std::string_view input;
    bool same;
  };
  Row const rows[] = {
      {"path, query and fragment", "https://varnel.app/app?x=1#o=2", true},
      {"explicit default port", "https://varnel.app:443/", true},
      {"upper-case host", "HTTPS://VARNEL.APP/x", true},
      {"trailing dot is another host", "https://varnel.app./", false},
      {"http", "http://varnel.app/", false},
      {"other port", "https://varnel.app:8443/", false},
      {"subdomain", "https://www.varnel.app/", false},
      {"suffix lookalike", "https://varnel.app.evil.example/", false},
      {"userinfo lookalike", "https://varnel.app@evil.example/", false},
      {"blob wrapping the service", "blob:https://varnel.app/1234", true},
      {"blob wrapping another origin", "blob:https://evil.example/1234", false},
      {"data", "data:text/html,x", false},
      {"about", "about:blank", false},
      {"file", "file:///app", false},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(same_origin(url_origin(parse_ok(row.input)), service), row.same);
  }
}

TEST(UrlOrigin, OpaqueOriginsEqualOnlyThemselves) {
  Url const data = parse_ok("data:,x");
  Origin const first = url_origin(data);
  Origin const second = url_origin(data);
  Origin const copy = first;
  EXPECT_TRUE(same_origin(first, copy));
  EXPECT_FALSE(same_origin(first, second));
  EXPECT_FALSE(same_origin(first, url_origin(parse_ok("https://example.com/"))));
  EXPECT_FALSE(same_origin(Origin::new_opaque(), Origin::new_opaque()));
}

// ---------------------------------------------------------------------------
// Joining onto a base

TEST(UrlJoin, PathAbsoluteReferencesOntoTheServiceOrigin) {
  Url const service = parse_ok("https://varnel.app");
  EXPECT_EQ(service.href(), "https://varnel.app/");
  EXPECT_EQ(parse_ok("https://varnel.app/"), service);
  struct Row {
    std::string_view name;
    std::string_view reference;
    std::string_view href;
    std::string_view pathname;
    std::optional<std::string> fragment;
  };
  Row const rows[] = {
      {"app", "/app", "https://varnel.app/app", "/app", std::nullopt},
      {"desktop-login", "/desktop-login", "https://varnel.app/desktop-login", "/desktop-login", std::nullopt},
      {"finish with code and verifier", "/desktop-finish#c=AbC-12_x&v=Zz9-_",
       "https://varnel.app/desktop-finish#c=AbC-12_x&v=Zz9-_", "/desktop-finish", "c=AbC-12_x&v=Zz9-_"},
      {"dot segments resolved", "/x/../app", "https://varnel.app/app", "/app", std::nullopt},
      {"scheme-relative leaves the origin", "//evil.example/app", "https://evil.example/app", "/app", std::nullopt},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    Url const joined = parse_ok(row.reference, &service);
    EXPECT_EQ(joined.href(), row.href);
    EXPECT_EQ(joined.pathname(), row.pathname);
    EXPECT_EQ(joined.fragment(), row.fragment);
  }
}

// https://url.spec.whatwg.org/#single-dot-path-segment and double-dot: "%2e"
// in any case counts as a dot, so an encoded ".." cannot climb past a check.
TEST(UrlPathSecurity, PercentEncodedDotSegmentsAreResolved) {
  struct Row {
    std::string_view name;
    std::string_view input;
    std::string_view pathname;
  };
  Row const rows[] = {
      {"encoded double dot", "https://h/a/b/%2e%2E/c", "/a/c"},
      {"half-encoded double dot", "https://h/a/b/.%2e/c", "/a/c"},
      {"other half", "https://h/a/b/%2E./c", "/a/c"},
      {"encoded single dot", "https://h/a/%2e/c", "/a/c"},
      {"double dot at the end keeps a slash", "https://h/a/b/%2e%2e", "/a/"},
      {"cannot climb above the root", "https://h/%2e%2e/%2e%2e/app", "/app"},
      {"backslash separators in special URLs", "https://h/a\\b\\%2e%2e\\c", "/a/c"},
      {"non-special URL", "foo://h/a/b/%2e%2e/c", "/a/c"},
      {"encoded slash is not a separator", "https://h/a/%2e%2e%2fb", "/a/%2e%2e%2fb"},
      {"three dots are a name", "https://h/a/.../b", "/a/.../b"},
      {"file drive letter stays", "file:///C:/%2e%2e/%2e%2e/x", "/C:/x"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parse_ok(row.input).pathname(), row.pathname);
  }
}

TEST(UrlPath, Segments) {
  using Segments = std::vector<std::string_view>;
  EXPECT_EQ(parse_ok("https://h/a//b/").path_segments(), (Segments{"a", "", "b", ""}));
  EXPECT_EQ(parse_ok("https://h").path_segments(), (Segments{""}));
  EXPECT_EQ(parse_ok("foo://h").path_segments(), Segments{});
  Url const mail = parse_ok("mailto:a@example.com");
  EXPECT_TRUE(mail.has_opaque_path());
  EXPECT_EQ(mail.path_segments(), Segments{});
  EXPECT_EQ(mail.pathname(), "a@example.com");
}

// ---------------------------------------------------------------------------
// Errors: the exact kind for each failure.

TEST(UrlParse, FailuresNameTheirKind) {
  struct Row {
    std::string_view name;
    std::string_view input;
    UrlError error;
  };
  Row const rows[] = {
      {"relative without base", "/app", UrlError::MissingSchemeNonRelativeUrl},
      {"no host", "https://", UrlError::HostMissing},
      {"credentials without host", "https://user@/", UrlError::HostMissing},
      {"empty host before port", "https://:443/", UrlError::HostMissing},
      {"space in domain", "https://exa mple.com/", UrlError::DomainInvalidCodePoint},
      {"encoded NUL in domain", "https://ex%00ample.com/", UrlError::DomainInvalidCodePoint},
      {"percent in domain", "https://ex%25ample.com/", UrlError::DomainInvalidCodePoint},
      {"disallowed code point", "https://\xEF\xBF\xBD.com/", UrlError::DomainToAscii},
      {"bidi rule", "https://\xD9\x8A" "a/", UrlError::DomainToAscii},
      {"forbidden opaque host code point", "foo://a<b/", UrlError::HostInvalidCodePoint},
      {"five IPv4 parts", "http://1.2.3.4.5/", UrlError::Ipv4TooManyParts},
      {"non-numeric IPv4 part", "http://1.2.x.4/", UrlError::Ipv4NonNumericPart},
      {"IPv4 part over 255", "http://1.256.3.4/", UrlError::Ipv4OutOfRangePart},
      {"IPv4 last part too big", "http://1.2.65536/", UrlError::Ipv4OutOfRangePart},
      {"IPv4 number over 32 bits", "http://4294967296/", UrlError::Ipv4OutOfRangePart},
      {"IPv6 unclosed", "http://[::1/", UrlError::Ipv6Unclosed},
      {"IPv6 single leading colon", "http://[:1]/", UrlError::Ipv6InvalidCompression},
      {"IPv6 nine pieces", "http://[1:2:3:4:5:6:7:8:9]/", UrlError::Ipv6TooManyPieces},
      {"IPv6 two compressions", "http://[1::2::3]/", UrlError::Ipv6MultipleCompression},
      {"IPv6 bad character", "http://[1:g::]/", UrlError::Ipv6InvalidCodePoint},
      {"IPv6 seven pieces", "http://[1:2:3:4:5:6:7]/", UrlError::Ipv6TooFewPieces},
      {"IPv4 in IPv6 too late", "http://[1:2:3:4:5:6:7:1.2.3.4]/", UrlError::Ipv4InIpv6TooManyPieces},
      {"IPv4 in IPv6 leading zero", "http://[::01.2.3.4]/", UrlError::Ipv4InIpv6InvalidCodePoint},
      {"IPv4 in IPv6 over 255", "http://[::1.2.3.256]/", UrlError::Ipv4InIpv6OutOfRangePart},
      {"IPv4 in IPv6 three parts", "http://[::1.2.3]/", UrlError::Ipv4InIpv6TooFewParts},
      {"port over 65535", "https://h:65536/", UrlError::PortOutOfRange},
      {"port far over 65535", "https://h:99999999999999999999999/", UrlError::PortOutOfRange},
      {"port with a letter", "https://h:44a/", UrlError::PortInvalid},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const result = parse_url(row.input);
    ASSERT_FALSE(result.has_value()) << result->href();
    EXPECT_EQ(result.error(), row.error) << describe(result.error());
  }
  EXPECT_EQ(describe(UrlError::HostMissing), "empty host (host-missing)");
  EXPECT_EQ(describe(UrlError::DomainInvalidCodePoint), "invalid domain character (domain-invalid-code-point)");
}

// ---------------------------------------------------------------------------
// Raw components

TEST(UrlParse, HostKinds) {
  struct Row {
    std::string_view name;
    std::string_view input;
    std::optional<Host> host;
  };
  Row const rows[] = {
      {"domain, lower-cased", "https://ExAmple.COM/", Host{Domain{"example.com"}}},
      {"IPv4 in hex, octal and short forms", "http://0x7f.1/", Host{Ipv4{0x7F000001}}},
      {"IPv4 as one number", "http://3232235777/", Host{Ipv4{0xC0A80101}}},
      {"IPv6 compressed", "http://[2001:db8::1]/", Host{Ipv6{{0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}}}},
      {"IPv6 with IPv4 tail", "http://[::ffff:192.0.2.1]/", Host{Ipv6{{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}}}},
      {"opaque host keeps case", "foo://ExAmple/", Host{Opaque{"ExAmple"}}},
      {"empty host of file", "file:///x", Host{Empty{}}},
      {"localhost of file is empty", "file://localhost/x", Host{Empty{}}},
      {"empty host of non-special", "foo:///x", Host{Empty{}}},
      {"no host", "foo:/x", std::nullopt},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parse_ok(row.input).host(), row.host);
  }
  EXPECT_EQ(serialize_host(Ipv6{{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}}), "[2001:db8::1:0:0:1]");
  EXPECT_EQ(serialize_host(Ipv4{0xC0000201}), "192.0.2.1");
}

TEST(UrlParse, Components) {
  Url const url = parse_ok("HTTPS://us%65r:p%40ss@Example.com:8443/a/b?q=1#frag");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "us%65r");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.query(), "q=1");
  EXPECT_EQ(url.fragment(), "frag");
  EXPECT_TRUE(url.is_special());
  EXPECT_EQ(url.protocol(), "https:");
  EXPECT_EQ(url.host_string(), "example.com:8443");
  EXPECT_EQ(url.hostname(), "example.com");
  EXPECT_EQ(url.port_string(), "8443");
  EXPECT_EQ(url.search(), "?q=1");
  EXPECT_EQ(url.hash(), "#frag");
  EXPECT_EQ(parse_ok("https://h:443/").port(), std::nullopt);
  // An empty query or fragment exists but shows as "" in search and hash.
  Url const empty = parse_ok("https://h/?#");
  EXPECT_EQ(empty.query(), "");
  EXPECT_EQ(empty.fragment(), "");
  EXPECT_EQ(empty.search(), "");
  EXPECT_EQ(empty.hash(), "");
  EXPECT_EQ(empty.href(), "https://h/?#");
}

// The input is UTF-8; invalid bytes read as U+FFFD, as a browser would see them.
TEST(UrlParse, InvalidUtf8ReadsAsReplacementCharacter) {
  EXPECT_EQ(parse_ok("https://h/\xFF?\xC3#\xED\xA0\x80").href(),
            "https://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(parse_ok("https://h/\xC3\xA9").pathname(), "/%C3%A9");
  EXPECT_FALSE(parse_url("https://\xFF.com/").has_value());
}

// ---------------------------------------------------------------------------
// Percent-encoding

TEST(UrlPercentEncoding, Sets) {
  // Every printable ASCII punctuation character, space included.
  std::string_view const punctuation = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  struct Row {
    std::string_view name;
    PercentEncodeSet set;
    std::string_view encoded;
  };
  Row const rows[] = {
      {"C0 control", PercentEncodeSet::C0Control, " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
      {"fragment", PercentEncodeSet::Fragment, "%20!%22#$%&'()*+,-./:;%3C=%3E?@[\\]^_%60{|}~"},
      {"query", PercentEncodeSet::Query, "%20!%22%23$%&'()*+,-./:;%3C=%3E?@[\\]^_`{|}~"},
      {"special-query", PercentEncodeSet::SpecialQuery, "%20!%22%23$%&%27()*+,-./:;%3C=%3E?@[\\]^_`{|}~"},
      {"path", PercentEncodeSet::Path, "%20!%22%23$%&'()*+,-./:;%3C=%3E%3F@[\\]%5E_%60%7B|%7D~"},
      {"userinfo", PercentEncodeSet::Userinfo,
       "%20!%22%23$%&'()*+,-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~"},
      {"component", PercentEncodeSet::Component,
       "%20!%22%23%24%25%26'()*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~"},
      {"form", PercentEncodeSet::FormUrlencoded,
       "%20%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D%7E"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(percent_encode(punctuation, row.set), row.encoded);
    // Controls, DEL and non-ASCII bytes are in every set; letters and digits in none.
    EXPECT_EQ(percent_encode("\x01\x7F\xC3\xA9" "Az09", row.set), "%01%7F%C3%A9Az09");
  }
  EXPECT_EQ(percent_encode("a b+c", PercentEncodeSet::FormUrlencoded, SpaceAsPlus::Yes), "a+b%2Bc");
}

TEST(UrlPercentEncoding, Decode) {
  EXPECT_EQ(percent_decode("%41%2f%2F%zz%4%"), "A//%zz%4%");
  EXPECT_EQ(percent_decode("%00%FF"), std::string("\x00\xFF", 2));
  EXPECT_EQ(utf8_decode_without_bom("a\xF0\x9F\x98\x80" "b"), "a\xF0\x9F\x98\x80" "b");
  // Maximal subparts: a truncated 3-byte sequence is one U+FFFD, and the byte
  // that broke it starts afresh.
  EXPECT_EQ(utf8_decode_without_bom("\xE2\x82" "A\xC0\xAF"), "\xEF\xBF\xBD" "A\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_decode_without_bom("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // the BOM stays
}

// ---------------------------------------------------------------------------
// application/x-www-form-urlencoded

TEST(UrlForm, ReadQuery) {
  struct Row {
    std::string_view name;
    std::string_view input;
    QueryPairs pairs;
  };
  Row const rows[] = {
      {"pairs in order", "provider=microsoft&provider=google", {{"provider", "microsoft"}, {"provider", "google"}}},
      {"plus and percent", "a+b=c%20d%2Be", {{"a b", "c d+e"}}},
      {"first equals splits", "a=b=c", {{"a", "b=c"}}},
      {"no equals", "flag", {{"flag", ""}}},
      {"empty name and value", "=&=x", {{"", ""}, {"", "x"}}},
      {"empty sequences skipped", "&&a=1&&", {{"a", "1"}}},
      {"bad escapes kept", "%zz=%4", {{"%zz", "%4"}}},
      {"encoded ampersand and equals", "k%26=v%3D", {{"k&", "v="}}},
      {"invalid UTF-8 replaced", "x=%FF%C3", {{"x", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
      {"UTF-8 decoded", "j=%E6%97%A5", {{"j", "\xE6\x97\xA5"}}},
      {"empty input", "", {}},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_query(row.input), row.pairs);
  }
}

TEST(UrlForm, AppendQuery) {
  Url const service = parse_ok("https://varnel.app");
  struct Row {
    std::string_view name;
    std::string_view start;
    QueryPairs pairs;
    std::string_view href;
  };
  Row const rows[] = {
      {"sign-in pairs", "/desktop-login",
       {{"ch", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"}, {"port", "49152"}, {"provider", "microsoft"}},
       "https://varnel.app/desktop-login?ch=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&port=49152&provider=microsoft"},
      {"after existing pairs, reserialised", "/x?a=b%20c&d", {{"e", "f"}}, "https://varnel.app/x?a=b+c&d=&e=f"},
      {"escaping", "/x", {{"a b", "c&d=e#f"}}, "https://varnel.app/x?a+b=c%26d%3De%23f"},
      {"fragment stays", "/x#frag", {{"a", "1"}}, "https://varnel.app/x?a=1#frag"},
      {"nothing to append removes an empty query", "/x?", {}, "https://varnel.app/x"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    Url url = parse_ok(row.start, &service);
    append_query(url, row.pairs);
    EXPECT_EQ(url.href(), row.href);
    EXPECT_EQ(parse_ok(url.href()), url);
  }
}

TEST(UrlFormSecurity, SetQueryCannotInjectAFragment) {
  Url url = parse_ok("https://h/p");
  url.set_query("a=1#b c'");
  EXPECT_EQ(url.href(), "https://h/p?a=1%23b%20c%27");
  EXPECT_EQ(url.fragment(), std::nullopt);
  url.set_query(std::nullopt);
  EXPECT_EQ(url.href(), "https://h/p");
}

}  // namespace
}  // namespace varnel::url
