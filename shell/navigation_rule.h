#pragma once
// The program's rule for top-level navigations: the decision half of its
// navigation hook, as a plain function a back end can run where the hook
// cannot. The GTK back end decides navigations inside the web engine's own
// process, synchronously, before the request leaves; the program's closure
// cannot run there, so the extension decides by this function instead and the
// hook runs afterwards, in the program, for its effects. The shell declares it
// and never defines it: the program builds the extension module from the
// shell's extension code and its own definition (varnel_add_web_extension in
// shell/gtk/extension/CMakeLists.txt).

#include "url/url.h"

namespace varnel::shell {

// Whether a top-level navigation to `target` may go on. Supplied by the
// program at link time. It must be pure (no state, no effects, the same
// answer on every thread and in every process) and answer exactly as the
// window's navigation hook does, so that there is one policy.
[[nodiscard]] bool top_level_navigation_allowed(url::Url const& target);

}  // namespace varnel::shell
