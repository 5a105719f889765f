#pragma once
// The main window's navigation hook: it asks the decision table
// (src/navigation_decision.h) about each top-level navigation and carries out
// what the decision asks for.

#include "shell/shell.h"
#include "src/navigation_decision.h"
#include "url/url.h"

namespace varnel {

// The main window's navigation hook: true lets the navigation go on.
bool navigation_policy(shell::AppHandle const& app, url::Url const& target);

}  // namespace varnel
