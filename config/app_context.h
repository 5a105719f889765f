#pragma once
// The application context: everything the shell is told about the program,
// fixed when the program is built.

#include <string_view>

#include "config/app_identifier_text.h"
#include "config/start_page_assets.h"
#include "shell/context.h"

namespace varnel::config {

inline constexpr std::string_view PRODUCT_NAME = "Varnel";
inline constexpr std::string_view APP_VERSION = "1.0.0";
// Reverse-domain identifier: names the application's data, cache and
// configuration folders and its session-bus name. Set by the build setting
// VARNEL_APP_ID ("app.varnel.desktop" unless a build chooses another).
inline constexpr std::string_view APP_IDENTIFIER = APP_IDENTIFIER_TEXT;
inline constexpr std::string_view AUTHORS = "Tobrix";
inline constexpr std::string_view PACKAGE_NAME = "varnel-desktop";

// The content security policy of the local pages (151 characters).
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; "
    "connect-src https: http://127.0.0.1:* http://localhost:*; img-src 'self' data:";

// Builds the context around the start page record, which it takes over. A
// built-in constant that fails to parse ends the process with its message.
shell::AppContext create_context(StartPageAssets assets);

// The body of the context thread: builds the context from the record.
shell::AppContext context_thread_main(StartPageAssets assets);

}  // namespace varnel::config
