// The main window: label "main" on the local start page, with the page script
// and the navigation and download hooks.

#include "src/main_window.h"

#include <memory>
#include <utility>

#include "config/app_context.h"
#include "config/service_origin.h"
#include "src/downloads.h"
#include "src/init_script.h"
#include "src/navigation_policy.h"

namespace varnel {

std::string make_page_script(std::string_view script, std::string_view origin_text) {
  std::string out;
  out.reserve(script.size() + 2 * origin_text.size());
  std::size_t from = 0;
  for (std::size_t at = script.find(ORIGIN_PLACEHOLDER); at != std::string_view::npos;
       at = script.find(ORIGIN_PLACEHOLDER, from)) {
    out.append(script, from, at - from);
    out.append(origin_text);
    from = at + ORIGIN_PLACEHOLDER.size();
  }
  out.append(script, from);
  return out;
}

Outcome<> setup_main_window(shell::App& app) {
  // Each hook keeps a handle of its own.
  shell::AppHandle policy_handle = app.handle();
  shell::AppHandle download_handle = app.handle();
  // Window "main" opens on the local start page, titled with the product name.
  shell::WindowBuilder builder(std::string(MAIN_WINDOW), shell::AppPage{"index.html"});
  builder.title(std::string(config::PRODUCT_NAME));
  // The page script, with the service origin's text put in for its
  // placeholder.
  std::string const origin = config::service_origin_text();
  builder.initialization_script(make_page_script(INIT_SCRIPT, origin));
  builder.on_navigation(
      [app = std::move(policy_handle)](url::Url const& target) { return navigation_policy(app, target); });
  builder.on_download(std::make_shared<shell::DownloadHook>(
      [app = std::move(download_handle)](shell::WebView const& webview, shell::DownloadEvent& event) {
        return download_handler(app, webview, event);
      }));
  // Sizes; drags and drops are left to the page's own handlers.
  builder.inner_size(1280, 840).min_inner_size(420, 560);
  builder.drag_drop(shell::DragDrop::page_only);
  // The shell keeps the window it builds.
  auto made = shell::create_window(app.handle(), std::move(builder));
  if (!made) return Err{made.error()};
  return Ok{};
}

}  // namespace varnel
