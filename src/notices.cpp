// The command handler for pages.

#include "src/notices.h"

namespace varnel {

// NOTE: the `notices` command is built with its own change; until then the
// handler takes no command, so the shell refuses every call as not found.
bool dispatch_command(std::string_view /*name*/, shell::Invocation /*invocation*/) { return false; }

}  // namespace varnel
