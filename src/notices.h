#pragma once
// The command handler for pages, and the one command it serves: `notices`,
// which turns the unread count a service page reports into the main window's
// badge and, when the count rose while the window is in the background, a
// desktop notification.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/access_table.h"
#include "shell/shell.h"

namespace varnel {

// The name of the one command pages may call, as the access table grants it.
using config::NOTICES_COMMAND;

// The arguments of `notices` as read from the page's JSON payload.
struct NoticesArgs {
  std::uint32_t count = 0;  // the unread count; 0 clears the badge
  bool fresh = false;       // the count rose since the page's previous poll
  bool ja = false;          // the notification text is Japanese
};

// The notification body for `count` unread notices, in Japanese or English.
std::string notices_body(std::uint32_t count, bool ja);

// The shell's command handler: takes exactly "notices" (and answers it
// itself); any other name is left to the shell's not-found refusal.
bool dispatch_command(std::string_view name, shell::Invocation invocation);

}  // namespace varnel
