/*
 * Assembles the application context from built-in constants: settings, package details with a
 * parsed version, the default window icon, the access table, and the start page record. A constant
 * that fails to parse or compile aborts the process. A missing icon only leaves the field empty.
 */
#include "config/app_context.h"

#include <memory>

#include "base/abort.h"
#include "config/access_table.h"
#include "config/default_icon.h"
#include "config/semver.h"

namespace varnel::config {

namespace {

shell::SemanticVersion parse_app_version() {
  // On success the version parsed from APP_VERSION ("1.0.0") goes into the package details. On
  // failure the parser's error text alone is the abort line.
  auto version = parse_semver(APP_VERSION);
  if (!version) {
    // A broken built-in constant: end the process from this thread.
    abort_with(version.error());
  }
  return version.value();
}

}  // namespace

shell::AppContext create_context(StartPageAssets assets) {
  shell::AppContext context;
  context.settings = shell::AppSettings{
      .product_name = std::string(PRODUCT_NAME),
      .version = std::string(APP_VERSION),
      .identifier = std::string(APP_IDENTIFIER),
      .csp = std::string(CONTENT_SECURITY_POLICY),
      .frontend_folder = "../dist",
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"},
  };
  context.package = shell::PackageDetails{
      .name = std::string(PRODUCT_NAME),
      .version = parse_app_version(),
      .authors = std::string(AUTHORS),
      .description = std::string(PRODUCT_NAME),
      .package_name = std::string(PACKAGE_NAME),
  };
  // May be empty; the start goes on without a default icon.
  context.default_window_icon = load_default_window_icon();
  context.access = notices_access_table();
  // The record, taken by value, is moved into storage that the context owns.
  context.assets = std::make_unique<StartPageAssets>(std::move(assets));
  return context;
}

shell::AppContext context_thread_main(StartPageAssets assets) { return create_context(std::move(assets)); }

}  // namespace varnel::config
