#pragma once
// The local origin, "varnel://app.localhost/": how a request path becomes an
// asset key, which keys are tried, the MIME type of an answer, and the
// content security policy sent with an HTML page. Pure functions, so every
// back end serves the same answers and tests need no engine.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.h"

namespace varnel::shell {

// The address of an app-relative page on the local origin:
// "index.html" -> "varnel://app.localhost/index.html".
std::string local_url(std::string_view app_path);

// The asset key of a request path: one trailing "/" removed, percent-decoded,
// an empty path taken as "index.html", then written with a leading "/" and
// one "/" between folder names ("/a//b/" -> "/a/b", "/" -> "/index.html").
std::string asset_key(std::string_view request_path);

// The keys asked of the provider for a request, in order: the key, the key
// with ".html", the key with "/index.html", and "/index.html".
std::array<std::string, 4> asset_candidates(std::string_view request_path);

// The MIME type for a key, by its extension (case-insensitive);
// "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view key);

// `csp` with each script hash added to "script-src" and each style hash to
// "style-src" (a source already listed is not repeated). A directive the
// policy lacks is made from "default-src" plus the hashes, so the hashes only
// ever widen what the policy allows; with neither, the policy allows every
// script (or style) already and is left as it is. Directives are written
// back separated by "; ", sources by one space.
std::string page_csp(std::string_view csp, CspHashes const& hashes);

// One answer of the local origin.
struct ServedAsset {
  std::string key;  // the key that answered
  std::vector<std::uint8_t> body;
  std::string_view mime_type;
  std::optional<std::string> csp;  // for ".html" keys
};

// Answers a request path from `assets`: the first candidate the provider has,
// with its type and, for an HTML page, the page's policy. None when not even
// "/index.html" is there.
std::optional<ServedAsset> serve_asset(EmbeddedAssets const& assets, std::string_view csp,
                                       std::string_view request_path);

}  // namespace varnel::shell
