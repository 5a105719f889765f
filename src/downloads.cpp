// The main window's download hook.

#include "src/downloads.h"

namespace varnel {

// NOTE: choosing the name in the Downloads folder and revealing the finished
// file are built with the downloads change; until then every download goes on
// where the engine proposes.
bool download_handler(shell::AppHandle const& /*app*/, shell::WebView const& /*webview*/,
                      shell::DownloadEvent& /*event*/) {
  return true;
}

}  // namespace varnel
