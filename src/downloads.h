#pragma once
// Where the main window's downloads go.

#include "shell/shell.h"

namespace varnel {

// The main window's download hook: true lets the download go on.
bool download_handler(shell::AppHandle const& app, shell::WebView const& webview, shell::DownloadEvent& event);

}  // namespace varnel
