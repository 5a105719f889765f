/*
 * Checks the service origin that service_origin() parses once and shares. Every place the build
 * spells it must agree with the parsed value: the constant, the notices access grant and the start
 * page script. Parsing must normalise case, a trailing slash and the default port, and
 * is_service_origin must say which addresses share the origin. Paths must join onto it, concurrent
 * first use must build one value, and a broken constant must abort with a located message. Several
 * tests build their rows from the configured host and port, so they hold for whatever origin the
 * build sets.
 */
#include "config/service_origin.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "config/access_table.h"
#include "config/start_page_assets.h"

namespace varnel::config {
namespace {

// The host as the parsed constant gives it, already lower-cased by the parser.
std::string host_of_service() { return SERVICE_ORIGIN->hostname(); }
std::string port_suffix() {
  auto const port = service_origin().port_string();
  // An empty port string means the scheme's default port, so nothing is added; a port of 8443
  // gives ":8443".
  return port.empty() ? "" : ":" + port;
}

TEST(ServiceOrigin, ParsesTheConstantToAnOriginWithRootPath) {
  url::Url const& origin = service_origin();
  EXPECT_EQ(origin.scheme(), "https");
  EXPECT_EQ(origin.pathname(), "/");
  EXPECT_FALSE(origin.query().has_value());
  EXPECT_FALSE(origin.fragment().has_value());
  // href carries the root path "/" and the origin text does not, hence the appended slash.
  EXPECT_EQ(origin.href(), service_origin_text() + "/");
  // The text pages receive is the constant as the parser normalises it.
  EXPECT_EQ(service_origin_text(), url::url_origin(parse_service_origin()).serialize());
}

// The build spells the origin in several places; each must say what the
// parsed value says, or the places disagree silently (a grant pattern with a
// stray "/" refuses every service page).
TEST(ServiceOrigin, EverySpellingAgreesWithTheParsedValue) {
  // The serialised origin of the parsed value is the reference that every spelling below is
  // compared against.
  std::string const text = url::url_origin(*SERVICE_ORIGIN).serialize();
  // The text the program parses is already in the parser's own form.
  EXPECT_EQ(SERVICE_ORIGIN_TEXT, text);
  EXPECT_EQ(SERVICE_ORIGIN->href(), text + "/");
  EXPECT_EQ(service_origin_text(), text);

  // The notices grant's pattern: the same text and "/*", admitting the
  // service's pages.
  shell::AccessTable const table = notices_access_table();
  auto const& grant = table.allowed_commands.at("notices");
  ASSERT_EQ(grant.size(), 2U);
  // The second of the grant's two entries must be the remote one; get_if yields null for any other
  // kind of context.
  auto const* remote = std::get_if<shell::RemoteContext>(&grant[1].context);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->pattern_text, text + "/*");
  for (auto const* path : {"/app", "/app?x=1#org=7", "/api/o/7/notices"}) {
    SCOPED_TRACE(path);
    auto const page = join_service_origin(path);
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(remote->pattern.test(*page));
  }

  // The start page's script: its fallback is the text pages receive.
  auto const script = start_page_assets().find_file("/start.js");
  ASSERT_TRUE(script.has_value());
  std::string const source(script->begin(), script->end());
  // The script must hold the origin as a quoted string literal; on failure its first 2000
  // characters are printed.
  EXPECT_NE(source.find('"' + text + '"'), std::string::npos) << source.substr(0, 2000);
}

TEST(ServiceOrigin, NormalisesCaseAndTrailingSlash) {
  struct Row {
    char const* name;
    char const* text;
  };
  Row const rows[] = {
      {"upper-case scheme and host", "HTTPS://EXAMPLE.ORG"},
      {"trailing slash", "https://example.org/"},
      {"explicit default port", "https://example.org:443"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    url::Url const parsed = parse_origin_or_die(row.text);
    // All three rows collapse to one form: lower-case scheme and host, root path, and no port,
    // since 443 is the https default.
    EXPECT_EQ(parsed.href(), "https://example.org/");
    EXPECT_EQ(url::url_origin(parsed).serialize(), "https://example.org");
  }
}

TEST(ServiceOrigin, SameOriginTest) {
  std::string const host = host_of_service();
  std::string const base = "https://" + host + port_suffix();
  // A port sure to differ from the configured one: 9443 when the origin already uses 8443,
  // otherwise 8443.
  std::string const other_port = service_origin().port_string() == "8443" ? ":9443" : ":8443";
  struct Row {
    std::string name;
    std::string address;
    bool same;
  };
  std::vector<Row> rows = {
      {"the origin itself", base, true},
      {"path, query and fragment", base + "/app?x=1#/o/acme", true},
      {"http on the same host", "http://" + host + port_suffix() + "/app", false},
      {"another port", "https://" + host + other_port + "/app", false},
      {"blob wrapping the service origin", "blob:" + base + "/3f0c", true},
      {"blob wrapping another origin", "blob:https://elsewhere.example/3f0c", false},
      {"data", "data:text/html,hi", false},
      {"about", "about:blank", false},
      {"file", "file:///etc/hosts", false},
      {"another host", "https://elsewhere.example/", false},
  };
  // These rows hold only when the origin uses the default port: an explicit :443 then names the
  // same origin, and an upper-cased host normalises back to it.
  if (service_origin().port_string().empty()) {
    rows.push_back({"explicit port 443", "https://" + host + ":443/app", true});
    rows.push_back({"upper-case host", "https://" + [&] {
                      std::string up = host;
                      for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                      return up;
                    }() + "/app",
                    true});
  }
  if (host.find_first_not_of("0123456789.") != std::string::npos) {
    rows.push_back({"subdomain", "https://www." + host + port_suffix() + "/", false});
  }
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    auto parsed = url::parse_url(row.address);
    ASSERT_TRUE(parsed.has_value()) << row.address;
    EXPECT_EQ(is_service_origin(parsed.value()), row.same) << row.address;
  }
}

TEST(ServiceOrigin, JoinKeepsOriginAndTakesPathQueryAndFragment) {
  std::string const verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  // The fragment's "&" and "=" must come through unchanged, and the joined URL must keep the
  // service origin.
  auto joined = join_service_origin("/desktop-finish#c=abcdefghijklmnopqrst&v=" + verifier);
  ASSERT_TRUE(joined.has_value());
  EXPECT_TRUE(is_service_origin(joined.value()));
  EXPECT_EQ(joined->pathname(), "/desktop-finish");
  EXPECT_EQ(joined->hash(), "#c=abcdefghijklmnopqrst&v=" + verifier);
  EXPECT_EQ(joined->href(), service_origin_text() + "/desktop-finish#c=abcdefghijklmnopqrst&v=" + verifier);

  auto app = join_service_origin("/app");
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(app->href(), service_origin_text() + "/app");
}

TEST(ServiceOrigin, ConcurrentFirstUseBuildsOneValue) {
  // Each test runs in a process of its own, so nothing has built it yet.
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no two threads touch the same slot.
  std::vector<url::Url const*> seen(16, nullptr);
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &service_origin(); });
  for (auto& t : threads) t.join();
  // The set drops duplicate addresses; a single one left means every thread got the same built
  // value.
  std::set<url::Url const*> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), 1u);
  EXPECT_EQ((*distinct.begin())->href(), service_origin_text() + "/");
}

// EXPECT_DEATH runs the call in a child process. The pattern requires the file name, then line and
// column numbers, then the quoted constant; the dot is escaped so it matches only a dot.
TEST(ServiceOriginDeathTest, BrokenConstantAbortsNamingWhereAndWhy) {
  // The report names the source by its repository-relative name, never a
  // folder of the machine that built it.
  EXPECT_DEATH(parse_origin_or_die("https://"),
               "fatal: tests/unit/config/service_origin_test\\.cpp:[0-9]+:[0-9]+: the service origin \"https://\" "
               "does not parse: ");
  // Here only the fixed part of the reason is required.
  EXPECT_DEATH(parse_origin_or_die("https://exa mple.org"), "does not parse: ");
}

}  // namespace
}  // namespace varnel::config
