// The local origin's rules: asset keys, the fallback order, MIME types and
// the policy sent with HTML pages.

#include "shell/local_origin.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace varnel::shell {
namespace {

// A provider holding a few files by exact key, with hash sources for pages.
class TableAssets final : public EmbeddedAssets {
 public:
  explicit TableAssets(std::vector<std::string> keys) {
    // Each file's body is its own key's bytes, so a served body shows which file the fallback
    // chose.
    for (auto& k : keys) files_.emplace(k, std::vector<std::uint8_t>(k.begin(), k.end()));
  }
  // mutable because find_file is const; it records the order of lookups, which
  // AsksTheProviderInOrderAndStopsAtTheFirstAnswer checks.
  mutable std::vector<std::string> asked;  // every key find_file was asked for

  void on_setup() override {}
  std::optional<std::vector<std::uint8_t>> find_file(std::string_view path) const override {
    asked.emplace_back(path);
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t file_count() const override { return files_.size(); }
  void each_file(std::function<void(std::string_view, std::span<std::uint8_t const>)> const&) const override {}
  // Every page gets the same single common script hash and no page-specific ones, whatever the
  // path.
  CspHashes page_csp_hashes(std::string_view) const override { return CspHashes{common_, {}}; }

 private:
  static constexpr CspHashSource common_[] = {{CspHashKind::script, "'sha256-START'"}};
  std::map<std::string, std::vector<std::uint8_t>> files_;
};

// The base policy, passed to serve_asset; an HTML page's script-src must gain the provider's hash
// while the other directives stay as written.
constexpr std::string_view POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; "
    "connect-src https: http://127.0.0.1:* http://localhost:*; img-src 'self' data:";

TEST(LocalOrigin, AssetKeys) {
  struct Row {
    char const* name;
    std::string_view path;
    std::string_view key;
  };
  // "//" collapses to "/" and so maps to the start page. An encoded slash is decoded before
  // segments are split, a malformed escape is kept literally, and a missing leading slash is
  // added.
  Row const rows[] = {
      {"root", "/", "/index.html"},
      {"empty", "", "/index.html"},
      {"file", "/start.js", "/start.js"},
      {"one trailing slash removed", "/docs/", "/docs"},
      {"double slash is one", "/a//b", "/a/b"},
      {"two trailing slashes", "//", "/index.html"},
      {"dot segment dropped", "/./x", "/x"},
      {"percent-decoded", "/a%20b.html", "/a b.html"},
      {"encoded slash separates folders", "/a%2Fb", "/a/b"},
      {"bad escape kept", "/%zz", "/%zz"},
      {"no leading slash", "index.html", "/index.html"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(asset_key(row.path), row.key);
  }
}

TEST(LocalOrigin, CandidatesInFallbackOrder) {
  // The order is: exact key, key plus ".html", the key as a folder's index, then the start page.
  auto const c = asset_candidates("/about");
  EXPECT_EQ(c[0], "/about");
  EXPECT_EQ(c[1], "/about.html");
  EXPECT_EQ(c[2], "/about/index.html");
  EXPECT_EQ(c[3], "/index.html");
}

TEST(LocalOrigin, ServesFirstPresentCandidate) {
  struct Row {
    char const* name;
    std::string_view path;
    std::string_view key;
    std::string_view mime;
    bool has_csp;
  };
  Row const rows[] = {
      {"exact file", "/start.js", "/start.js", "text/javascript", false},
      {"page by name", "/about", "/about.html", "text/html", true},
      {"folder index", "/docs", "/docs/index.html", "text/html", true},
      {"folder index with slash", "/docs/", "/docs/index.html", "text/html", true},
      {"unknown path gets the start page", "/missing/deep", "/index.html", "text/html", true},
      {"root", "/", "/index.html", "text/html", true},
  };
  TableAssets assets({"/index.html", "/about.html", "/docs/index.html", "/start.js"});
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    auto served = serve_asset(assets, POLICY, row.path);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->key, row.key);
    // Because each body is its key's text, this confirms that the body served belongs to the
    // chosen key.
    EXPECT_EQ(std::string(served->body.begin(), served->body.end()), row.key);
    EXPECT_EQ(served->mime_type, row.mime);
    // Only HTML responses carry a policy; the script file row expects none.
    EXPECT_EQ(served->csp.has_value(), row.has_csp);
  }
}

TEST(LocalOrigin, AsksTheProviderInOrderAndStopsAtTheFirstAnswer) {
  TableAssets assets({"/index.html", "/docs/index.html"});
  (void)serve_asset(assets, POLICY, "/docs");
  // The lookup stops at "/docs/index.html", so "/index.html" is never asked for.
  EXPECT_EQ(assets.asked, (std::vector<std::string>{"/docs", "/docs.html", "/docs/index.html"}));
}

TEST(LocalOrigin, NothingWithoutTheStartPage) {
  TableAssets assets({"/start.js"});
  // Every candidate misses, including the start page, so nothing is served.
  EXPECT_FALSE(serve_asset(assets, POLICY, "/nothing").has_value());
}

TEST(LocalOrigin, DotDotPathNeverLeavesTheEmbeddedFiles) {
  TableAssets assets({"/index.html"});
  // Plain, slash-encoded and dot-encoded parent segments all end in a key that names no file in
  // the table, so each request falls back to the start page.
  for (auto path : {"/../../etc/passwd", "/..%2F..%2Fetc%2Fpasswd", "/%2e%2e/%2e%2e/etc/passwd"}) {
    SCOPED_TRACE(path);
    auto served = serve_asset(assets, POLICY, path);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->key, "/index.html");
  }
}

TEST(LocalOrigin, HtmlPageGetsThePolicyWithItsScriptHash) {
  TableAssets assets({"/index.html"});
  auto served = serve_asset(assets, POLICY, "/");
  ASSERT_TRUE(served && served->csp);
  // The page hash is added at the end of script-src; every other directive is left as POLICY wrote
  // it.
  EXPECT_EQ(*served->csp,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-START'; "
            "connect-src https: http://127.0.0.1:* http://localhost:*; img-src 'self' data:");
}

TEST(LocalOrigin, PolicyAssembly) {
  static constexpr CspHashSource script_a[] = {{CspHashKind::script, "'sha256-A'"}};
  static constexpr CspHashSource style_b[] = {{CspHashKind::style, "'sha256-B'"}};
  static constexpr CspHashSource both[] = {{CspHashKind::script, "'sha256-A'"}, {CspHashKind::style, "'sha256-B'"}};
  struct Row {
    char const* name;
    std::string_view policy;
    CspHashes hashes;
    std::string_view expected;
  };
  // Common hashes come before page hashes, and a source already listed is not added twice. A
  // missing directive is built from default-src's sources, but with neither directive present
  // nothing is added. Directive names come out in lower case, and extra whitespace and empty
  // directives are dropped.
  Row const rows[] = {
      {"script and style hashes", "script-src 'self'; style-src 'self'", {both, {}},
       "script-src 'self' 'sha256-A'; style-src 'self' 'sha256-B'"},
      {"common then page hashes", "script-src 'self'; style-src 'self'", {script_a, style_b},
       "script-src 'self' 'sha256-A'; style-src 'self' 'sha256-B'"},
      {"listed source not repeated", "script-src 'sha256-A'", {script_a, {}}, "script-src 'sha256-A'"},
      {"missing directive made from default-src", "default-src 'self' data:", {script_a, {}},
       "default-src 'self' data:; script-src 'self' data: 'sha256-A'"},
      {"no restriction stays none", "img-src 'self'", {script_a, {}}, "img-src 'self'"},
      {"directive names are case-insensitive", "Script-Src 'self'", {script_a, {}}, "script-src 'self' 'sha256-A'"},
      {"whitespace normalised", "  script-src\t'self' ;;img-src  'self' ", {script_a, {}},
       "script-src 'self' 'sha256-A'; img-src 'self'"},
      {"no hashes, same policy", POLICY, {}, POLICY},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(page_csp(row.policy, row.hashes), row.expected);
  }
}

TEST(LocalOrigin, MimeTypes) {
  struct Row {
    std::string_view key;
    std::string_view mime;
  };
  // The extension is matched without regard to case. A dot in a folder name or at the very end
  // gives no extension, so those files fall to application/octet-stream.
  Row const rows[] = {
      {"/index.html", "text/html"},       {"/start.js", "text/javascript"},   {"/start.css", "text/css"},
      {"/logo.svg", "image/svg+xml"},     {"/a/b.PNG", "image/png"},          {"/f.woff2", "font/woff2"},
      {"/x.json", "application/json"},    {"/noext", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"}, {"/trailing.", "application/octet-stream"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(mime_type_for(row.key), row.mime);
  }
}

TEST(LocalOrigin, LocalUrl) {
  EXPECT_EQ(local_url("index.html"), "varnel://app.localhost/index.html");
  // A leading slash on the key is optional; both forms give the same address at the asset host.
  EXPECT_EQ(local_url("/index.html"), "varnel://app.localhost/index.html");
}

}  // namespace
}  // namespace varnel::shell
