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

  // data: and blob: documents.
  if (scheme == "data" || scheme == "blob") return allow;
  // The shell's local origin, exactly, and the browser's own pages. Its host
  // under http or https, or its scheme on another host or port, is not the
  // local origin: the engine resolves every *.localhost name to loopback,
  // where any other program may listen, and the shell serves nothing else.
  if (shell::is_local_address(target) || scheme == "about" || scheme == "asset") return allow;
  // Scheme, host and port equal to the service origin's.
  bool const same_origin = config::is_service_origin(target);
  // Plain http off the service origin.
  if (scheme == "http" && !same_origin) return open_outside;
  // Embeds of the design service, decided by host alone.
  if (scheme == "https") {
    if (host_is(target, FIGMA_EMBED_HOST)) return allow;
    if (host_is(target, FIGMA_WWW_HOST) && target.pathname().starts_with(FIGMA_EMBED_PATH_PREFIX)) return allow;
  }
  // Every other address off the service origin.
  if (!same_origin) return open_outside;

  std::string_view const path = target.pathname();
  // Landing pages go to "/app".
  if (is_one_of(path, LANDING_PATHS)) return send_to_app;
  if (path == SIGN_IN_START_PATH) return start_sign_in;
  // Application pages and the interface.
  if (is_one_of(path, APPLICATION_PATHS)) return allow;
  if (path.starts_with(API_PATH_PREFIX)) return allow;
  // Any other page of the service.
  return open_outside;
}

}  // namespace varnel

namespace varnel::shell {

bool top_level_navigation_allowed(url::Url const& target) {
  return decide_navigation(target) == NavigationOutcome::allow;
}

}  // namespace varnel::shell
