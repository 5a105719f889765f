// The decision table of the main window's navigation policy: a pure function
// of the target, shared by the program's hook and, through
// top_level_navigation_allowed, by the GTK back end's web-process extension.

#include <array>
#include <variant>

#include "config/service_origin.h"
#include "shell/navigation_rule.h"
#include "src/navigation_policy.h"

namespace varnel {

namespace {

// The service's landing pages, sent on to "/app".
constexpr std::array<std::string_view, 4> LANDING_PATHS = {"/", "/en", "/en/", "/index.html"};
// The service's application pages, shown in the window.
constexpr std::array<std::string_view, 6> APPLICATION_PATHS = {
    "/app", "/app.html", "/desktop-finish", "/desktop-finish.html", "/mock", "/mock.html"};

template <std::size_t N>
bool is_one_of(std::string_view value, std::array<std::string_view, N> const& set) {
  for (auto const member : set) {
    if (value == member) return true;
  }
  return false;
}

// Whether the URL's host is the domain `name`, byte for byte (parsed domains
// are already lower case).
bool host_is(url::Url const& target, std::string_view name) {
  if (!target.host()) return false;
  auto const* domain = std::get_if<url::Domain>(&*target.host());
  return domain != nullptr && domain->value == name;
}

}  // namespace

NavigationOutcome decide_navigation(url::Url const& target) {
  using enum NavigationOutcome;
  std::string_view const scheme = target.scheme();

  // 1. data: and blob: addresses.
  if (scheme == "data" || scheme == "blob") return allow;
  // Scheme, host and port equal to the service origin's.
  bool const same_origin = config::is_service_origin(target);
  // 2.-3. http off the service origin: the shell's own hosts, else outside.
  if (scheme == "http" && !same_origin) {
    if (host_is(target, shell::IPC_HOST) || host_is(target, shell::ASSET_HOST)) return allow;
    return open_outside;
  }
  // 4. The shell's local pages and the browser's own.
  if (scheme == shell::LOCAL_SCHEME || scheme == "about" || scheme == "asset") return allow;
  if (scheme == "https") {
    // 5. The local asset host over https.
    if (host_is(target, shell::ASSET_HOST)) return allow;
    // 6.-7. Embeds of the design service.
    if (host_is(target, FIGMA_EMBED_HOST)) return allow;
    if (host_is(target, FIGMA_WWW_HOST) && target.pathname().starts_with(FIGMA_EMBED_PATH_PREFIX)) return allow;
  }
  // 8. Every other address off the service origin.
  if (!same_origin) return open_outside;

  std::string_view const path = target.pathname();
  // 9. Landing pages go to "/app".
  if (is_one_of(path, LANDING_PATHS)) return send_to_app;
  // 10. The sign-in start.
  if (path == SIGN_IN_START_PATH) return start_sign_in;
  // 11.-12. Application pages and the interface.
  if (is_one_of(path, APPLICATION_PATHS)) return allow;
  if (path.starts_with(API_PATH_PREFIX)) return allow;
  // 13. Any other page of the service.
  return open_outside;
}

}  // namespace varnel

namespace varnel::shell {

bool top_level_navigation_allowed(url::Url const& target) {
  return decide_navigation(target) == NavigationOutcome::allow;
}

}  // namespace varnel::shell
