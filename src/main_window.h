#pragma once
// The main window and the page script it gives every document.

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace varnel {

// The label of the program's one window.
inline constexpr std::string_view MAIN_WINDOW = "main";
// Replaced in INIT_SCRIPT by the service origin's text.
inline constexpr std::string_view ORIGIN_PLACEHOLDER = "__ORIGIN__";

// The page script with every placeholder replaced by `origin_text`, scanning
// left to right without overlaps; the text goes in unchanged.
std::string make_page_script(std::string_view script, std::string_view origin_text);

// The shell's setup hook: creates window "main" on the local start page with
// the page script and the navigation and download hooks. The shell's error
// when the window cannot be created.
Outcome<> setup_main_window(shell::App& app);

}  // namespace varnel
