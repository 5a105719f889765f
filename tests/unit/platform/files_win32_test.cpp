// The files services on Windows: the shell's known folders, names outside
// ASCII (the system's calls take UTF-16; nothing may pass through the ANSI
// code page), and folders that cannot take a file.

#include "platform/files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/text_win32.h"
#include "tests/unit/platform/temp_folder.h"

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;

TEST(WindowsKnownFolder, ProfileAndDownloads) {
  auto const profile = known_folder_path(KnownFolder::Profile);
  auto const downloads = known_folder_path(KnownFolder::Downloads);
  ASSERT_TRUE(profile.has_value());
  ASSERT_TRUE(downloads.has_value());
  // The system's own record of the profile folder.
  wchar_t const* const environment = _wgetenv(L"USERPROFILE");
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(*profile, fs::path(environment));
  EXPECT_TRUE(downloads->is_absolute());
  EXPECT_NE(*downloads, *profile);
}

// The name's UTF-16 form as the folder lists it.
std::wstring listed_name(fs::path const& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE const search = FindFirstFileW((folder / L"*").c_str(), &found);
  EXPECT_NE(search, INVALID_HANDLE_VALUE);
  std::wstring name;
  do {
    std::wstring_view const entry(found.cFileName);
    if (entry != L"." && entry != L"..") name = entry;
  } while (FindNextFileW(search, &found) != FALSE);
  FindClose(search);
  return name;
}

using WindowsNames = TempFolder;

TEST_F(WindowsNames, NonAsciiNamesReachTheFileSystemUnchanged) {
  // Japanese, an accented letter and a character beyond the BMP (a surrogate
  // pair in UTF-16); none has a form in most ANSI code pages.
  std::string const utf8 = "\xE7\x8A\xB6\xE6\x85\x8B-caf\xC3\xA9-\xF0\x9D\x84\x9E.json";
  std::wstring const utf16 = win32::to_utf16(utf8);
  fs::path const folder = dir / L"\u30D5\u30A9\u30EB\u30C0";
  fs::create_directory(folder);

  auto const reserved = reserve_file(folder / utf16);
  ASSERT_TRUE(reserved.has_value()) << reserved.error().message();
  EXPECT_EQ(listed_name(folder), utf16);
  EXPECT_TRUE(path_exists(folder / utf16));
  EXPECT_EQ(file_identity(folder / utf16), *reserved);

  auto const written = write_file_atomically(folder / utf16, "{\"w\":1}");
  ASSERT_TRUE(written) << describe(written.error());
  EXPECT_EQ(read(folder / utf16), "{\"w\":1}");
  EXPECT_EQ(listed_name(folder), utf16);

  EXPECT_TRUE(remove_reserved_file(folder / utf16, *file_identity(folder / utf16)));
  EXPECT_FALSE(path_exists(folder / utf16));
}

TEST_F(WindowsNames, FailureTextCarriesTheNonAsciiPathAsUtf8) {
  fs::path const missing = dir / L"\u65E5\u672C";
  auto const written = write_file_atomically(missing / "state.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(describe(written.error()), "cannot create a temporary file in " + win32::to_utf8(missing.native()) + ": " +
                                           win32::system_message(ERROR_PATH_NOT_FOUND));
}

using WindowsFolders = TempFolder;

TEST_F(WindowsFolders, AFileInTheFoldersPlaceTakesNoFile) {
  write(dir / "plain", "a file where a folder should be");
  auto const reserved = reserve_file(dir / "plain" / "a.txt");
  ASSERT_FALSE(reserved.has_value());
  EXPECT_EQ(reserved.error(), std::errc::no_such_file_or_directory);

  auto const written = write_file_atomically(dir / "plain" / "state.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, AtomicWriteFailure::Step::create_temporary);
  EXPECT_EQ(written.error().path, dir / "plain");
  EXPECT_EQ(read(dir / "plain"), "a file where a folder should be");
  EXPECT_EQ(entries(dir), 1);
}

TEST_F(WindowsFolders, ANameWindowsForbidsIsRefusedAndNothingIsLeft) {
  // "<", ">" and "?" are refused by Windows in any name.
  auto const written = write_file_atomically(dir / "state<1>?.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, AtomicWriteFailure::Step::create_temporary);
  EXPECT_FALSE(reserve_file(dir / "a?.txt").has_value());
  EXPECT_EQ(entries(dir), 0);
}

}  // namespace
}  // namespace varnel::platform
