// The main window's navigation hook: the effects of each outcome of the
// decision table (src/navigation_decision.cpp).

#include "src/navigation_policy.h"

#include "src/desktop_login.h"
#include "src/fatal.h"
#include "src/navigation.h"

namespace varnel {

bool navigation_policy(shell::AppHandle const& app, url::Url const& target) {
  switch (decide_navigation(target)) {
    case NavigationOutcome::allow:
      return true;
    case NavigationOutcome::open_outside:
      // NOTE: the shell hands only http, https, mailto and tel addresses to
      // the desktop; a page cannot make it open a file or launch a protocol
      // handler. Denied either way, and a failure is not reported.
      (void)shell::open_in_browser(app, target.href());
      return false;
    case NavigationOutcome::send_to_app:
      // A thread of its own with a fresh handle; nobody waits for it.
      spawn_detached_or_abort([handle = app]() { redirect_to_app(handle); });
      return false;
    case NavigationOutcome::start_sign_in:
      start_desktop_login(app, target);
      return false;
  }
  return false;
}

}  // namespace varnel
