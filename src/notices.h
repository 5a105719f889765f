#pragma once
// The command handler for pages.

#include <string_view>

#include "shell/shell.h"

namespace varnel {

// The shell's command handler: true when it takes the command `name`.
bool dispatch_command(std::string_view name, shell::Invocation invocation);

}  // namespace varnel
