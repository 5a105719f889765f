#pragma once
// What the Windows side of platform/ shares: UTF-8 ⇄ UTF-16 at the boundary
// to the system's wide-character calls, and the system's error codes as
// std::error_code and as UTF-8 text.

#include <string>
#include <string_view>
#include <system_error>

namespace varnel::platform::win32 {

// UTF-16 from UTF-8; each ill-formed sequence becomes U+FFFD.
[[nodiscard]] std::wstring to_utf16(std::string_view utf8);

// UTF-8 from UTF-16; each unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string to_utf8(std::wstring_view utf16);

// The system's text for an error code (GetLastError, WSAGetLastError) in the
// user's language, as one line of UTF-8 without a final full stop; "Unknown
// error <code>" when the system has none.
[[nodiscard]] std::string system_message(unsigned long code);

// The category of GetLastError codes: compares with std::errc as the
// standard library's system category does, and its message() is
// system_message.
[[nodiscard]] std::error_category const& system_error_category();

// GetLastError() in that category.
[[nodiscard]] std::error_code last_error();

}  // namespace varnel::platform::win32
