/*
 * Maps request paths on the local origin to embedded files and builds the answer for them.
 * serve_asset tries the keys from asset_candidates against the embedded assets in order, takes the
 * first one found, names its MIME type by extension, and for a ".html" key rewrites the content
 * security policy. page_csp parses the policy into directives, adds each hash source to its
 * directive and writes the result back. No state is kept between calls, and the MIME table is
 * static and read only.
 */
#include "shell/local_origin.h"

#include <algorithm>

#include "shell/shell.h"
#include "url/url.h"

namespace varnel::shell {

namespace {

// The five separators split_space cuts on; any other byte, whitespace or not, stays inside a word.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Changes only ASCII A–Z; other bytes, including non-ASCII ones, are copied unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// Runs of separators give no empty words: " a  b " -> {"a", "b"}, and an all-blank string gives an
// empty vector.
std::vector<std::string> split_space(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    std::size_t const start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

struct Directive {
  std::string name;  // lower case
  std::vector<std::string> sources;
};

// https://www.w3.org/TR/CSP3/#parse-serialized-policy
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  // The `<=` lets the piece after the last ';' be read too; for "a x;;b" the pieces are "a x", ""
  // and "b", and the empty one makes no directive.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    auto words = split_space(policy.substr(start, end - start));
    if (!words.empty()) {
      // Only the directive name is lower-cased; sources are kept exactly as written.
      Directive d{lower(words.front()), {}};
      // A repeated directive is ignored, as the engine ignores it.
      bool const seen = std::any_of(directives.begin(), directives.end(),
                                    [&](Directive const& x) { return x.name == d.name; });
      if (!seen) {
        d.sources.assign(words.begin() + 1, words.end());
        directives.push_back(std::move(d));
      }
    }
    // After the last piece `end` is the size, so `start` passes it and the loop stops; an empty
    // policy runs the body once and yields nothing.
    start = end + 1;
  }
  return directives;
}

// {"script-src", {"'self'"}} and {"img-src", {}} become "script-src 'self'; img-src"; a directive
// without sources is written as its bare name.
std::string serialize_policy(std::vector<Directive> const& directives) {
  std::string out;
  for (auto const& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (auto const& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

Directive* find_directive(std::vector<Directive>& directives, std::string_view name) {
  for (auto& d : directives) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

void add_source(std::vector<Directive>& directives, std::string_view name, std::string_view source) {
  Directive* target = find_directive(directives, name);
  if (target == nullptr) {
    Directive const* fallback = find_directive(directives, "default-src");
    if (fallback == nullptr) return;  // everything is allowed already
    // The fallback's sources are copied before push_back, which may reallocate the vector and
    // leave `fallback` dangling.
    Directive made{std::string(name), fallback->sources};
    directives.push_back(std::move(made));
    target = &directives.back();
  }
  // Sources are compared as exact strings, so a source already in the list is not added again.
  if (std::find(target->sources.begin(), target->sources.end(), source) == target->sources.end()) {
    target->sources.emplace_back(source);
  }
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string local_url(std::string_view app_path) {
  while (!app_path.empty() && app_path.front() == '/') app_path.remove_prefix(1);
  std::string url(LOCAL_SCHEME);
  url += "://";
  url += ASSET_HOST;
  url += '/';
  url += app_path;
  return url;
}

std::string asset_key(std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  // Decoding comes before splitting, so an encoded slash also separates folders; only empty and
  // "." segments are dropped.
  std::string decoded = url::percent_decode(request_path);
  std::string key;
  std::size_t i = 0;
  // Runs one step past the last '/': "/a//b" gives segments "", "a", "", "b" and the key "/a/b".
  while (i <= decoded.size()) {
    std::size_t end = decoded.find('/', i);
    if (end == std::string::npos) end = decoded.size();
    std::string_view segment(decoded.data() + i, end - i);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    i = end + 1;
  }
  // "", "/" and "./" all leave no segment and become "/index.html".
  if (key.empty()) key = "/index.html";
  return key;
}

std::array<std::string, 4> asset_candidates(std::string_view request_path) {
  std::string key = asset_key(request_path);
  // For "about": "/about", "/about.html", "/about/index.html", "/index.html", so a path that
  // matches no file still gets the root page when it exists.
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

std::string_view mime_type_for(std::string_view key) {
  struct Type {
    std::string_view extension;
    std::string_view mime;
  };
  static constexpr Type types[] = {
      {"html", "text/html"},         {"htm", "text/html"},           {"js", "text/javascript"},
      {"mjs", "text/javascript"},    {"css", "text/css"},            {"json", "application/json"},
      {"svg", "image/svg+xml"},      {"png", "image/png"},           {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},        {"gif", "image/gif"},           {"webp", "image/webp"},
      {"avif", "image/avif"},        {"ico", "image/vnd.microsoft.icon"}, {"wasm", "application/wasm"},
      {"txt", "text/plain"},         {"xml", "application/xml"},     {"woff", "font/woff"},
      {"woff2", "font/woff2"},       {"ttf", "font/ttf"},            {"otf", "font/otf"},
      {"mp4", "video/mp4"},          {"webm", "video/webm"},         {"mp3", "audio/mpeg"},
      {"pdf", "application/pdf"},
  };
  // Only the last segment's extension counts: "/a.b/c" and "/x." give octet-stream, while
  // "/Logo.PNG" gives "image/png".
  std::size_t const slash = key.rfind('/');
  std::string_view const name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  std::size_t const dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return "application/octet-stream";
  std::string const extension = lower(name.substr(dot + 1));
  for (auto const& t : types) {
    if (t.extension == extension) return t.mime;
  }
  return "application/octet-stream";
}

std::string page_csp(std::string_view csp, CspHashes const& hashes) {
  auto directives = parse_policy(csp);
  hashes.for_each([&](CspHashSource const& h) {
    add_source(directives, h.kind == CspHashKind::script ? "script-src" : "style-src", h.source);
  });
  return serialize_policy(directives);
}

std::optional<ServedAsset> serve_asset(EmbeddedAssets const& assets, std::string_view csp,
                                       std::string_view request_path) {
  // The first key the assets hold wins. mime_type points into the static table, so it stays valid
  // after return. ends_with is case-sensitive, so ".HTML" or ".htm" keys get no policy.
  for (auto& key : asset_candidates(request_path)) {
    auto body = assets.find_file(key);
    if (!body) continue;
    ServedAsset served{std::move(key), std::move(*body), {}, std::nullopt};
    served.mime_type = mime_type_for(served.key);
    if (ends_with(served.key, ".html")) served.csp = page_csp(csp, assets.page_csp_hashes(served.key));
    return served;
  }
  return std::nullopt;
}

}  // namespace varnel::shell
