// What the files services do on Linux alone: the XDG known folders, links,
// modes, and the moves and folders of the download path.

#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/unit/platform/temp_folder.h"

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnv;

using KnownFolders = TempFolder;

// All rows share one folder named by XDG_CONFIG_HOME, so each row must first remove the previous
// row's user-dirs.dirs. A relative or unquoted value, or a key that only resembles
// XDG_DOWNLOAD_DIR, gives no folder at all. With HOME at /home/tester, "$HOME/Downloads" becomes
// /home/tester/Downloads and "$HOME/" becomes /home/tester itself.
TEST_F(KnownFolders, DownloadsComesFromTheUserDirsFile) {
  struct Row {
    char const* name;
    std::optional<std::string> file;  // user-dirs.dirs; none: no file
    // std::nullopt means known_folder_path must report no Downloads folder for this file.
    std::optional<fs::path> expected;
  };
  Row const rows[] = {
      {"relative to home", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/tester/Downloads"},
      {"absolute, one trailing slash dropped", "XDG_DOWNLOAD_DIR=\"/data/dl/\"\n", "/data/dl"},
      {"blanks around the key and equals sign",
       "# comment\n\t XDG_DOWNLOAD_DIR \t= \"$HOME/My Files\"\n", "/home/tester/My Files"},
      {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/tester"},
      {"a later line wins", "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/b"},
      {"other keys only", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIRS=\"/x\"\n", std::nullopt},
      {"relative value ignored", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
      {"unquoted value ignored", "XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
      {"no file", std::nullopt, std::nullopt},
  };
  ScopedEnv env;
  // HOME is fixed so that every $HOME expansion has a known result.
  env.set("HOME", "/home/tester");
  // XDG_CONFIG_HOME points at the test folder, so the user-dirs.dirs written below is the one the
  // lookup reads.
  env.set("XDG_CONFIG_HOME", dir.string());
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // Removing first keeps the "no file" row from seeing a file left by an earlier row; removing a
    // missing path just returns false.
    fs::remove(dir / "user-dirs.dirs");
    if (row.file) write(dir / "user-dirs.dirs", *row.file);
    EXPECT_EQ(known_folder_path(KnownFolder::Downloads), row.expected);
  }
}

// With XDG_CONFIG_HOME unset, relative or empty, the lookup uses $HOME/.config. HOME is the test
// folder here, so "$HOME/Dl" must expand to dir/Dl in all three cases.
TEST_F(KnownFolders, ConfigFolderFallsBackToHomeDotConfig) {
  fs::create_directories(dir / ".config");
  write(dir / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n");
  ScopedEnv env;
  env.set("HOME", dir.string());
  for (std::optional<std::string> config : {std::optional<std::string>(), std::optional<std::string>("relative/cfg"),
                                            std::optional<std::string>("")}) {
    SCOPED_TRACE(config.value_or("(unset)"));
    // An empty optional unsets the variable; the other two values set it.
    env.set("XDG_CONFIG_HOME", config);
    EXPECT_EQ(known_folder_path(KnownFolder::Downloads), dir / "Dl");
  }
}

TEST(KnownFolder, ProfileIsHome) {
  ScopedEnv env;
  env.set("HOME", "/home/tester");
  EXPECT_EQ(known_folder_path(KnownFolder::Profile), fs::path("/home/tester"));
  // Without $HOME the password database names the folder.
  env.set("HOME", std::nullopt);
  // Only absoluteness is checked, because the test cannot know the running user's entry in the
  // password database.
  auto const profile = known_folder_path(KnownFolder::Profile);
  ASSERT_TRUE(profile.has_value());
  EXPECT_TRUE(profile->is_absolute());
}

using PathExists = TempFolder;

// path_exists follows a link to its target, so a dangling link counts as missing. entry_exists
// looks at the link itself and finds it.
TEST_F(PathExists, FollowsLinks) {
  write(dir / "file", "x");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_TRUE(path_exists(dir / "link"));
  EXPECT_FALSE(path_exists(dir / "dangling"));
  EXPECT_TRUE(entry_exists(dir / "dangling"));
}

using ReserveFile = TempFolder;

TEST_F(ReserveFile, MakesTheFileWithMode0644AndNeverFollowsALink) {
  // The umask can only be read by setting it, so it is set to 0 and at once restored. The expected
  // mode is 0644 with the mask's bits cleared: a mask of 022 leaves 0644, and 077 gives 0600.
  mode_t const mask = ::umask(0);
  ::umask(mask);
  auto made = reserve_file(dir / "a.txt");
  ASSERT_TRUE(made.has_value());
  struct stat info {};
  ASSERT_EQ(::stat((dir / "a.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777U, 0644U & ~mask);
  // reserve_file returns the device and inode of the file it made; later calls compare against
  // this identity.
  EXPECT_EQ((FileIdentity{info.st_dev, info.st_ino}), *made);

  fs::create_symlink(dir / "target", dir / "dangling");
  // The link's target does not exist, yet the name still counts as taken: the link itself occupies
  // it.
  auto r = reserve_file(dir / "dangling");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), std::errc::file_exists);
  // A dangling link is not followed: its target is not created.
  EXPECT_FALSE(fs::exists(dir / "target"));
}

using RemoveReservedFile = TempFolder;

TEST_F(RemoveReservedFile, DoesNotFollowALink) {
  // A link put in its place is not followed, even to the reserved file.
  auto linked = reserve_file(dir / "linked");
  ASSERT_TRUE(linked.has_value());
  // The reserved file is renamed away and a link to it takes its name. Even though the link leads
  // to the file with the reserved identity, remove_reserved_file refuses it, and the moved file
  // survives.
  fs::rename(dir / "linked", dir / "moved");
  fs::create_symlink(dir / "moved", dir / "linked");
  EXPECT_FALSE(remove_reserved_file(dir / "linked", *linked));
  EXPECT_TRUE(fs::exists(dir / "moved"));
}

using MoveIntoPlace = TempFolder;

// The finished file goes onto the file reserved for it, or onto a free name;
// whatever else stands at the name (a user's file, one that replaced the
// reservation) keeps its place and bytes, and nothing moves.
TEST_F(MoveIntoPlace, ReplacesOnlyTheReservation) {
  struct Row {
    char const* name;
    bool reserve;                       // the destination is reserved first
    std::optional<std::string> there;   // then holds this user's file instead (or in addition)
    std::error_code expected;
  };
  Row const rows[] = {
      {"onto the reservation", true, std::nullopt, {}},
      {"onto a free name", false, std::nullopt, {}},
      {"a user's file", false, "user's", std::make_error_code(std::errc::file_exists)},
      {"the reservation replaced by a user's file", true, "user's", std::make_error_code(std::errc::file_exists)},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own subfolder named after it, so the entry count at the end sees only that
    // row's files.
    fs::path const folder = dir / row.name;
    fs::create_directory(folder);
    fs::path const from = folder / "finished";
    fs::path const to = folder / "report.pdf";
    write(from, "downloaded");
    FileIdentity reserved{};
    if (row.reserve) reserved = *reserve_file(to);
    if (row.there) {
      // The reservation is moved up into dir, outside the row's subfolder. The user's file written
      // at `to` is then a different file from the reserved one, and the subfolder's count is not
      // changed.
      if (row.reserve) fs::rename(to, dir / (std::string(row.name) + " moved away"));
      write(to, *row.there);
    }
    EXPECT_EQ(move_into_place(from, to, reserved), row.expected);
    // On refusal both files keep their bytes, so the subfolder holds two entries. On success
    // `from` is gone and only report.pdf remains, giving one.
    if (row.expected) {
      EXPECT_EQ(read(to), *row.there);
      EXPECT_EQ(read(from), "downloaded");
    } else {
      EXPECT_EQ(read(to), "downloaded");
      EXPECT_FALSE(fs::exists(from));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), row.expected ? 2 : 1);
  }
}

using MakePrivateFolder = TempFolder;

TEST_F(MakePrivateFolder, IsNewAndTheUsersAlone) {
  // Two calls with the same prefix must give two distinct folders directly under dir. Each is
  // empty, begins with the prefix and has permissions owner_all only, that is 0700. A parent that
  // does not exist gives no_such_file_or_directory.
  auto first = make_private_folder(dir, ".p-");
  auto second = make_private_folder(dir, ".p-");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), dir);
  EXPECT_TRUE(first->filename().string().starts_with(".p-"));
  EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(*first));
  EXPECT_EQ(make_private_folder(dir / "missing", ".p-").error(), std::errc::no_such_file_or_directory);
}

using WriteFileAtomically = TempFolder;

TEST_F(WriteFileAtomically, TheFileIsTheUsersAlone) {
  // Both a new file and one that replaces a file readable by others must end as owner read and
  // write only, so the old file's mode is not carried over.
  for (bool const existed : {false, true}) {
    SCOPED_TRACE(existed);
    fs::remove(dir / "state.json");
    if (existed) {
      write(dir / "state.json", "old");
      fs::permissions(dir / "state.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    }
    ASSERT_TRUE(write_file_atomically(dir / "state.json", "{}"));
    EXPECT_EQ(fs::status(dir / "state.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(WriteFileAtomically, FailureTextNamesThePathAndTheSystemsText) {
  fs::create_directories(dir / "folder.json" / "kept");
  struct Row {
    fs::path file;
    std::string text;
  } const rows[] = {
      {dir / "missing" / "state.json",
       "cannot create a temporary file in " + (dir / "missing").string() + ": No such file or directory"},
      {dir / "folder.json", "cannot replace " + (dir / "folder.json").string() + ": Is a directory"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.text);
    auto const written = write_file_atomically(row.file, "{}");
    ASSERT_FALSE(written);
    EXPECT_EQ(describe(written.error()), row.text);
  }
}

}  // namespace
}  // namespace varnel::platform
