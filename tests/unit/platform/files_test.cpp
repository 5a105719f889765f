// The existence query, exclusive creation of files, and replacing a file in
// one step: what every system does alike.

#include "platform/files.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/platform/temp_folder.h"

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;

using PathExists = TempFolder;

TEST_F(PathExists, CountsFilesAndFolders) {
  write(dir / "file", "x");
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(path_exists(dir / "file"));
  EXPECT_TRUE(path_exists(dir / "folder"));
  EXPECT_FALSE(path_exists(dir / "missing"));
  // A path that continues below a regular file reports false instead of failing.
  EXPECT_FALSE(path_exists(dir / "file" / "below-a-file"));
  EXPECT_TRUE(entry_exists(dir / "file"));
  EXPECT_TRUE(entry_exists(dir / "folder"));
  EXPECT_FALSE(entry_exists(dir / "missing"));
}

using ReserveFile = TempFolder;

// The first call creates an empty file whose identity matches file_identity of the path. A second
// call for the same name fails with file_exists instead of reusing the file.
TEST_F(ReserveFile, CreatesAnEmptyFileOnce) {
  auto first = reserve_file(dir / "a.txt");
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(fs::file_size(dir / "a.txt"), 0U);
  EXPECT_EQ(file_identity(dir / "a.txt"), *first);

  auto second = reserve_file(dir / "a.txt");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), std::errc::file_exists);
}

// Neither an existing file nor a folder is opened or changed. Both give file_exists, the file
// keeps "precious" and the folder stays empty.
TEST_F(ReserveFile, NeverTouchesWhatIsThere) {
  write(dir / "kept.txt", "precious");
  fs::create_directory(dir / "folder");
  for (char const* name : {"kept.txt", "folder"}) {
    SCOPED_TRACE(name);
    auto r = reserve_file(dir / name);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), std::errc::file_exists);
  }
  EXPECT_EQ(read(dir / "kept.txt"), "precious");
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A missing parent folder is reported, not created.
TEST_F(ReserveFile, MissingFolderIsAnError) {
  auto r = reserve_file(dir / "missing" / "a.txt");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), std::errc::no_such_file_or_directory);
}

using RemoveReservedFile = TempFolder;

TEST_F(RemoveReservedFile, RemovesOnlyTheFileItReserved) {
  auto own = reserve_file(dir / "own");
  ASSERT_TRUE(own.has_value());
  EXPECT_TRUE(remove_reserved_file(dir / "own", *own));
  EXPECT_FALSE(fs::exists(dir / "own"));
  // Already gone.
  EXPECT_FALSE(remove_reserved_file(dir / "own", *own));

  // Another file put in its place (created while the reserved one still
  // existed, so it cannot share its identity) is left alone.
  auto replaced = reserve_file(dir / "replaced");
  ASSERT_TRUE(replaced.has_value());
  write(dir / "other", "someone else's");
  // The rename puts a file with a different identity at the reserved name, because both files
  // existed at once.
  fs::rename(dir / "other", dir / "replaced");
  EXPECT_FALSE(remove_reserved_file(dir / "replaced", *replaced));
  EXPECT_EQ(read(dir / "replaced"), "someone else's");

  // Nor is a folder.
  fs::create_directory(dir / "folder");
  // file_identity gives std::nullopt for a folder, so no reservation can match one.
  EXPECT_EQ(file_identity(dir / "folder"), std::nullopt);
  EXPECT_FALSE(remove_reserved_file(dir / "folder", *replaced));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

using WriteFileAtomically = TempFolder;

TEST_F(WriteFileAtomically, CreatesOrReplacesTheFile) {
  // The length 18 covers the 17 characters written plus the literal's closing NUL, so the content
  // both holds a NUL inside and ends with one.
  std::string const content("state\0with a NUL\n", 18);
  struct Row {
    char const* name;
    std::optional<std::string> before;  // none: no file yet
  } const rows[] = {
      {"new file", std::nullopt},
      {"replaces a longer file", std::string(4096, 'x')},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(dir / "state.json");
    if (row.before) write(dir / "state.json", *row.before);
    auto const written = write_file_atomically(dir / "state.json", content);
    ASSERT_TRUE(written) << describe(written.error());
    EXPECT_EQ(read(dir / "state.json"), content);
    // Exactly one entry shows that no temporary file is left beside the result.
    EXPECT_EQ(entries(dir), 1);
  }
}

// What a folder standing where the file should be gives: on Windows the move
// is refused with "access denied".
#if defined(_WIN32)
constexpr std::errc FOLDER_IN_THE_FILES_PLACE = std::errc::permission_denied;
#else
// On other systems, replacing onto a folder fails with is_a_directory.
constexpr std::errc FOLDER_IN_THE_FILES_PLACE = std::errc::is_a_directory;
#endif

// The error records the step that failed, the path it acted on and the system error. After each
// failure dir still holds only folder.json with its kept subfolder, so nothing was created or
// removed.
TEST_F(WriteFileAtomically, FailureNamesTheStepAndLeavesNothingBehind) {
  using Step = AtomicWriteFailure::Step;
  fs::create_directories(dir / "folder.json" / "kept");  // a folder where the file should be
  struct Row {
    char const* name;
    fs::path file;
    Step step;
    fs::path path;
    std::errc error;
  } const rows[] = {
      {"missing folder", dir / "missing" / "state.json", Step::create_temporary, dir / "missing",
       std::errc::no_such_file_or_directory},
      {"a folder in the file's place", dir / "folder.json", Step::replace, dir / "folder.json",
       FOLDER_IN_THE_FILES_PLACE},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const written = write_file_atomically(row.file, "{}");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, row.step);
    EXPECT_EQ(written.error().path, row.path);
    EXPECT_EQ(written.error().error, row.error) << written.error().error.message();
    EXPECT_EQ(entries(dir), 1);
    EXPECT_TRUE(fs::is_directory(dir / "folder.json" / "kept"));
  }
}

}  // namespace
}  // namespace varnel::platform
