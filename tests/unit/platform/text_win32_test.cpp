// UTF-8 ⇄ UTF-16 at the Windows boundary, and the system's errors as text
// and as std::error_code.

#include "platform/text_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace varnel::platform::win32 {
namespace {

// Each row converts in both directions. The surrogate-pair row shows one four-byte UTF-8 sequence
// becoming two UTF-16 units. The NUL row shows that lengths come from the string, not from a
// terminating NUL.
TEST(WideText, RoundTripsEveryPlane) {
  struct Row {
    char const* name;
    std::string utf8;
    std::wstring utf16;
  } const rows[] = {
      {"empty", "", L""},
      {"ASCII", "state.json", L"state.json"},
      {"two-byte", "caf\xC3\xA9", L"caf\u00E9"},
      {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
      {"four-byte: a surrogate pair", "\xF0\x9D\x84\x9E", std::wstring{wchar_t(0xD834), wchar_t(0xDD1E)}},
      {"NUL inside", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(to_utf16(row.utf8), row.utf16);
    EXPECT_EQ(to_utf8(row.utf16), row.utf8);
  }
}

TEST(WideText, IllFormedInputBecomesReplacementCharacters) {
  // 0xFF is never valid in UTF-8, so it becomes one U+FFFD. A lone high (0xD800) or low (0xDC00)
  // surrogate becomes U+FFFD's three-byte UTF-8 form.
  EXPECT_EQ(to_utf16("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(to_utf8(std::wstring{L'a', wchar_t(0xD800), L'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(to_utf8(std::wstring{wchar_t(0xDC00)}), "\xEF\xBF\xBD");
}

// system_message drops line breaks and the final full stop. A code the system has no text for
// gives "Unknown error " followed by the code in decimal.
TEST(SystemError, TextIsOneLineWithoutTheFinalStop) {
  std::string const text = system_message(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
  EXPECT_EQ(system_message(0x2FFF'FFFFUL), "Unknown error " + std::to_string(0x2FFF'FFFFUL));
}

// last_error reads the code set by SetLastError and keeps the raw code as its value. It compares
// equal to the portable condition, and its message matches system_message. Two codes each map to
// file_exists, and two to no_such_file_or_directory.
TEST(SystemError, LastErrorComparesWithPortableConditions) {
  struct Row {
    DWORD code;
    std::errc condition;
  } const rows[] = {
      {ERROR_FILE_EXISTS, std::errc::file_exists},
      {ERROR_ALREADY_EXISTS, std::errc::file_exists},
      {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
      {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
      {ERROR_ACCESS_DENIED, std::errc::permission_denied},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.code);
    SetLastError(row.code);
    std::error_code const error = last_error();
    EXPECT_EQ(error.value(), static_cast<int>(row.code));
    EXPECT_EQ(error, row.condition);
    EXPECT_EQ(error.message(), system_message(row.code));
  }
}

}  // namespace
}  // namespace varnel::platform::win32
