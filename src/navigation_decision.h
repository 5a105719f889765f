#pragma once
// The decision table of the main window's navigation policy: which top-level
// navigations the web view may make, and what becomes of the others. A pure
// function of the target, so both processes can take it: the program's hook
// (src/navigation_policy.h) carries out what it asks for, and the GTK back
// end's web-process extension decides by it through the shell's
// top_level_navigation_allowed (shell/navigation_rule.h), which this file's
// code supplies.

#include <cstdint>
#include <string_view>

#include "url/url.h"

namespace varnel {

// What becomes of one navigation.
enum class NavigationOutcome : std::uint8_t {
  allow,          // the web view goes on
  open_outside,   // denied; the address goes to the desktop's default handler
  send_to_app,    // denied; a thread sends the main window to "/app"
  start_sign_in,  // denied; the desktop sign-in hand-off starts
};

// The hosts of the outside design service whose embeds the window may show:
// the embed host (any path) and the main web host (paths under "/embed").
inline constexpr std::string_view FIGMA_EMBED_HOST = "embed.figma.com";
inline constexpr std::string_view FIGMA_WWW_HOST = "www.figma.com";
inline constexpr std::string_view FIGMA_EMBED_PATH_PREFIX = "/embed";

// The service's path that starts the desktop sign-in instead of loading.
inline constexpr std::string_view SIGN_IN_START_PATH = "/api/auth/tobrix/start";
// The prefix of the service's interface paths, all allowed.
inline constexpr std::string_view API_PATH_PREFIX = "/api/";

// The decision table for a parsed, normalised target; the first row whose
// test holds decides. Reads the scheme, host, path and origin, never the
// query or the fragment. Every comparison is exact and case-sensitive.
[[nodiscard]] NavigationOutcome decide_navigation(url::Url const& target);

}  // namespace varnel
