// The main window's navigation hook.

#include "src/navigation.h"

namespace varnel {

// NOTE: the decision table (local pages and the service's application pages
// allowed, landing pages sent to "/app", the sign-in start, everything else
// opened in the system browser) is built with the navigation-policy change;
// until then every navigation goes on.
bool navigation_policy(shell::AppHandle const& /*app*/, url::Url const& /*target*/) { return true; }

}  // namespace varnel
