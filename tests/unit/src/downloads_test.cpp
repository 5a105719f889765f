// Downloads: the name a download gets, the free path reserved for it in the
// Downloads folder, and what a finished download leaves behind.

#include "src/downloads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "shell/fake/fake.h"
#include "tests/support/addresses.h"
#include "tests/support/scoped_env.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using shell::fake::Operation;

using test::parse;

// The proposal's file name is used when it has one; otherwise the address's last path segment is
// taken with its escapes kept, and with neither the default name applies; characters in the
// forbidden set and control characters each become one underscore, and spaces, dots and device
// names are kept.
TEST(DownloadName, FromProposalThenAddressThenDefault) {
  struct Row {
    char const* name;
    fs::path proposed;
    char const* address;
    std::string expected;
  };
  Row const rows[] = {
      {"proposal's file name", "/home/u/Downloads/report.pdf", "https://h.example/x/other.bin", "report.pdf"},
      {"proposal in another folder: name only", "/var/tmp/engine/q.zip", "https://h.example/", "q.zip"},
      {"bare proposal", "notes.txt", "https://h.example/", "notes.txt"},
      {"address segment as written, query and fragment dropped", "",
       "https://h.example/files/My%20Report.pdf?x=1#top", "My%20Report.pdf"},
      {"proposal ending in a separator", "/var/tmp/", "https://h.example/a/b.txt", "b.txt"},
      {"proposal a parent reference", "..", "https://h.example/a/b.txt", "b.txt"},
      {"proposal a dot", "/tmp/.", "https://h.example/a/b.txt", "b.txt"},
      {"non-ASCII segment stays escaped", "", "https://h.example/d/\xC3\xA9t\xC3\xA9.pdf", "%C3%A9t%C3%A9.pdf"},
      {"path ending in a slash", "", "https://h.example/files/", std::string(DEFAULT_DOWNLOAD_NAME)},
      {"root path", "", "https://h.example/?name=x.pdf", std::string(DEFAULT_DOWNLOAD_NAME)},
      {"data address", "", "data:text/plain,hello", std::string(DEFAULT_DOWNLOAD_NAME)},
      {"blob address", "", "blob:https://h.example/6c1e2f", std::string(DEFAULT_DOWNLOAD_NAME)},
      {"empty path", "", "foo://h.example", std::string(DEFAULT_DOWNLOAD_NAME)},
      {"forbidden characters", "a:b*c?.txt", "https://h.example/", "a_b_c_.txt"},
      {"the rest of the set", "q\"<w>|e\\r.txt", "https://h.example/", "q__w__e_r.txt"},
      {"C0, DEL and C1 controls, one _ each", "a\tb\x7F" "c\xC2\x85" "d\xC2\x9F.txt", "https://h.example/",
       "a_b_c_d_.txt"},
      {"just past the controls stays", "nb\xC2\xA0sp r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5.pdf", "https://h.example/",
       "nb\xC2\xA0sp r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5.pdf"},
      {"bytes that are not UTF-8 read as U+FFFD", "a\xFF" "b.txt", "https://h.example/", "a\xEF\xBF\xBD" "b.txt"},
      {"spaces, dots and device names untouched", " CON .txt. ", "https://h.example/", " CON .txt. "},
      {"escaped characters from the address stay", "", "https://h.example/a%3Ab%2Fc", "a%3Ab%2Fc"},
  };
  // parse builds the address for each row; proposed is an empty path where only the address should
  // count.
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(download_name(row.proposed, parse(row.address)), row.expected);
  }
}

// The number goes before the last dot unless that dot starts the name: for "..x" the last dot is
// at index 1, so the stem is "." and the result is ". (999).x".
TEST(NumberedName, SplitsAtTheLastDotUnlessItLeads) {
  struct Row {
    char const* name;
    unsigned n;
    char const* expected;
  };
  Row const rows[] = {
      {"report.pdf", 3, "report (3).pdf"}, {".profile", 2, ".profile (2)"},
      {"archive.tar.gz", 2, "archive.tar (2).gz"}, {"notes.", 2, "notes (2)."},
      {"readme", 2, "readme (2)"}, {"varnel-download", 2, "varnel-download (2)"},
      {"..x", 999, ". (999).x"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(numbered_name(row.name, row.n), row.expected);
  }
}

// Names around the common 255-byte limit, ASCII and Japanese (3 bytes a
// character), plain and numbered: the longest that fits keeps its whole stem;
// longer ones lose the end of the stem at a character boundary, never the
// extension.
TEST(FittedName, CutsTheStemAtACharacterBoundaryKeepingTheExtension) {
  // ascii(n) returns an n-byte name whose stem is n - 4 'a's followed by ".pdf".
  auto ascii = [](std::size_t bytes) { return std::string(bytes - 4, 'a') + ".pdf"; };
  auto japanese = [](std::size_t characters) {
    std::string stem;
    for (std::size_t i = 0; i < characters; ++i) stem += "資";
    return stem;
  };
  struct Row {
    char const* name;
    std::string download;
    std::string number;
    std::string expected;
  };
  // Worked limits at 255 bytes: " (2)" adds 4 bytes, so a numbered ".pdf" name keeps 255 - 4 - 4 =
  // 247 stem bytes, with " (10)" 246, and with the 19-byte " (0123456789abcdef)" 232; a 3-byte
  // character gives 83 characters plus ".pdfaa" = 255 but one more extension byte drops a
  // character; in the four-byte row, x plus 249 b's is 250 bytes, leaving room for only 1 more
  // byte before ".bin", so the whole 4-byte character and everything after it goes; an extension
  // too long to keep is cut from the end, with the number last.
  Row const rows[] = {
      {"240 bytes", ascii(240), "", ascii(240)},
      {"244 bytes", ascii(244), "", ascii(244)},
      {"245 bytes", ascii(245), "", ascii(245)},
      {"255 bytes", ascii(255), "", ascii(255)},
      {"255 bytes numbered", ascii(255), "2", std::string(247, 'a') + " (2).pdf"},
      {"251 bytes numbered fits", ascii(251), "2", std::string(247, 'a') + " (2).pdf"},
      {"300 bytes", ascii(300), "", ascii(255)},
      {"300 bytes numbered 10", ascii(300), "10", std::string(246, 'a') + " (10).pdf"},
      {"300 bytes random number", ascii(300), "0123456789abcdef",
       std::string(232, 'a') + " (0123456789abcdef).pdf"},
      {"Japanese 240 bytes", japanese(78) + ".txt.gz", "", japanese(78) + ".txt.gz"},
      {"Japanese 255 bytes", japanese(83) + ".pdfaa", "", japanese(83) + ".pdfaa"},
      {"Japanese 256 bytes", japanese(83) + ".pdfaaa", "", japanese(82) + ".pdfaaa"},
      {"Japanese 300 bytes", japanese(98) + ".pdf", "", japanese(83) + ".pdf"},
      {"Japanese 300 bytes numbered", japanese(98) + ".pdf", "2", japanese(82) + " (2).pdf"},
      {"Japanese, no extension", japanese(100), "", japanese(85)},
      {"Japanese, no extension, numbered", japanese(100), "3", japanese(83) + " (3)"},
      {"four-byte character at the cut", "x" + std::string(249, 'b') + "\xF0\x9F\x93\x84" + std::string(10, 'c') + ".bin",
       "", "x" + std::string(249, 'b') + ".bin"},
      {"extension too long to keep", "a." + std::string(300, 'e'), "", "a." + std::string(253, 'e')},
      {"extension too long, numbered", "a." + std::string(300, 'e'), "2", "a." + std::string(249, 'e') + " (2)"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row also checks that the result never exceeds the limit, whatever its expected text.
    std::string const fitted = fitted_name(row.download, row.number, 255);
    EXPECT_EQ(fitted, row.expected);
    EXPECT_LE(fitted.size(), 255U);
  }
  // A stem cut inside a character loses the whole character.
  EXPECT_EQ(fitted_name("ab\xE8\xB3\x87\xE6\x96\x99.pdf", "", 9), "ab\xE8\xB3\x87.pdf");
  EXPECT_EQ(fitted_name("ab\xE8\xB3\x87\xE6\x96\x99.pdf", "", 8), "ab.pdf");
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempFolder : ::testing::Test {
  // Set only after mkdtemp succeeds; if SetUp's ASSERT fails, it stays empty.
  fs::path dir;
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string
    // passed by data().
    std::string pattern = (fs::temp_directory_path() / "varnel-downloads-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  static void write(fs::path const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string read(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // A reservation leaves a zero-length regular file, so this tells a reserved path from a missing
  // one or a folder.
  static bool is_empty_file(fs::path const& path) { return fs::is_regular_file(path) && fs::file_size(path) == 0; }
};

using ReserveDownloadPath = TempFolder;

// Each row works in its own subfolder named after the row, so files from earlier rows cannot take
// names in later ones.
TEST_F(ReserveDownloadPath, TakesTheFirstFreeNameAndLeavesOthersAlone) {
  struct Row {
    char const* name;
    std::vector<std::string> files;    // present before, each with content
    std::vector<std::string> folders;  // present before
    std::string download;
    std::string expected;
  };
  // "gap is used" shows the search takes the lowest free number, not one past the highest existing
  // one.
  Row const rows[] = {
      {"free plain name", {}, {}, "report.pdf", "report.pdf"},
      {"first two taken", {"report.pdf", "report (2).pdf"}, {}, "report.pdf", "report (3).pdf"},
      {"gap is used", {"report.pdf", "report (3).pdf"}, {}, "report.pdf", "report (2).pdf"},
      {"leading dot", {".profile"}, {}, ".profile", ".profile (2)"},
      {"double extension", {"archive.tar.gz"}, {}, "archive.tar.gz", "archive.tar (2).gz"},
      {"trailing dot", {"notes."}, {}, "notes.", "notes (2)."},
      {"no extension", {"readme"}, {}, "readme", "readme (2)"},
      {"default name", {"varnel-download"}, {}, "varnel-download", "varnel-download (2)"},
      {"a folder counts as taken", {}, {"data"}, "data", "data (2)"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    fs::path const folder = dir / row.name;
    fs::create_directory(folder);
    for (auto const& f : row.files) write(folder / f, "old " + f);
    for (auto const& d : row.folders) fs::create_directory(folder / d);

    auto reserved = reserve_download_path(folder, row.download);
    ASSERT_TRUE(reserved.has_value());
    EXPECT_EQ(*reserved, folder / row.expected);
    EXPECT_TRUE(is_empty_file(*reserved));
    // Existing files must keep their content and existing folders stay empty: the reservation only
    // ever makes a new file.
    for (auto const& f : row.files) EXPECT_EQ(read(folder / f), "old " + f);
    for (auto const& d : row.folders) EXPECT_TRUE(fs::is_empty(folder / d));
  }
}

// A link to a missing file holds its name; elsewhere.pdf staying absent shows the reservation did
// not create a file through the link.
TEST_F(ReserveDownloadPath, DanglingLinkIsNotWrittenThrough) {
  fs::create_symlink(dir / "elsewhere.pdf", dir / "report.pdf");
  auto reserved = reserve_download_path(dir, "report.pdf");
  ASSERT_TRUE(reserved.has_value());
  EXPECT_EQ(*reserved, dir / "report (2).pdf");
  EXPECT_FALSE(fs::exists(dir / "elsewhere.pdf"));
}

// The empty file left by the first reservation is what makes the second call move on to " (2)".
TEST_F(ReserveDownloadPath, SameNameTwiceInARowGetsTwoPaths) {
  auto first = reserve_download_path(dir, "a.pdf");
  auto second = reserve_download_path(dir, "a.pdf");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, dir / "a.pdf");
  EXPECT_EQ(*second, dir / "a (2).pdf");
}

// Taking the plain name and numbers 2 to 999 yields 1000, so the count does not stop at 999.
TEST_F(ReserveDownloadPath, PastTheNumberedNamesNothingIsOverwritten) {
  write(dir / "r.txt", "0");
  for (unsigned n = 2; n <= 999; ++n) write(dir / numbered_name("r.txt", n), "0");
  auto reserved = reserve_download_path(dir, "r.txt");
  ASSERT_TRUE(reserved.has_value());
  EXPECT_EQ(*reserved, dir / "r (1000).txt");

  // With every number up to 9999 taken, a random 16-digit hex number.
  for (unsigned n = 1001; n <= 9999; ++n) write(dir / numbered_name("r.txt", n), "0");
  reserved = reserve_download_path(dir, "r.txt");
  ASSERT_TRUE(reserved.has_value());
  std::string const name = reserved->filename().string();
  // "r ().txt" is 8 bytes, so a 16-digit number gives 24; the digits sit at offsets 3 to 18 and
  // ").txt" starts at 19.
  ASSERT_EQ(name.size(), std::string("r ().txt").size() + 16) << name;
  EXPECT_EQ(name.substr(0, 3), "r (");
  EXPECT_EQ(name.substr(19), ").txt");
  EXPECT_EQ(name.substr(3, 16).find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  EXPECT_TRUE(is_empty_file(*reserved));
  EXPECT_EQ(read(dir / "r (9999).txt"), "0");
}

// For w, w.bin is taken by a file and "w (2).bin" by the dangling companion link, so the first
// free candidate is "w (3).bin".
TEST_F(ReserveDownloadPath, EngineCompanionNamesCountAsTaken) {
  // A web engine writing to "y.bin" goes through "y.bin.wkdownload" and keeps
  // "y.bin.wkdownload~": either (even a dangling link) holds the name.
  write(dir / "y.bin.wkdownload", "user's partial");
  write(dir / "y.bin.wkdownload~", "user's backup");
  write(dir / "z.bin.wkdownload~", "user's backup");
  fs::create_symlink(dir / "nowhere", dir / "w (2).bin.wkdownload");
  write(dir / "w.bin", "user's w");
  auto y = reserve_download_path(dir, "y.bin");
  auto z = reserve_download_path(dir, "z.bin");
  auto w = reserve_download_path(dir, "w.bin");
  ASSERT_TRUE(y && z && w);
  EXPECT_EQ(*y, dir / "y (2).bin");
  EXPECT_EQ(*z, dir / "z (2).bin");
  EXPECT_EQ(*w, dir / "w (3).bin");
  EXPECT_EQ(read(dir / "y.bin.wkdownload"), "user's partial");
  EXPECT_EQ(read(dir / "y.bin.wkdownload~"), "user's backup");
  EXPECT_EQ(read(dir / "z.bin.wkdownload~"), "user's backup");
  // The plain names stay absent: a taken companion stops the reservation from creating the plain
  // file.
  EXPECT_FALSE(fs::exists(dir / "y.bin"));
  EXPECT_FALSE(fs::exists(dir / "z.bin"));
}

TEST_F(ReserveDownloadPath, LongNameWhosePlainFormExistsIsNumberedInTheSameFolder) {
  // Numbering adds " (2)", so 253 + 4 = 257 bytes would pass the limit; the stem is cut to 247 so
  // 247 + 4 + 4 = 255 fits.
  std::string const name = std::string(249, 'n') + ".pdf";  // 253 bytes
  write(dir / name, "user's");
  auto reserved = reserve_download_path(dir, name);
  ASSERT_TRUE(reserved.has_value());
  EXPECT_EQ(*reserved, dir / (std::string(247, 'n') + " (2).pdf"));
  EXPECT_TRUE(is_empty_file(*reserved));
  EXPECT_EQ(read(dir / name), "user's");
  // Over the limit: shortened to fit, and that name gets numbered in turn.
  std::string const longer = std::string(400, 'm') + ".pdf";
  auto first = reserve_download_path(dir, longer);
  auto second = reserve_download_path(dir, longer);
  ASSERT_TRUE(first && second);
  // 400 'm's are fitted to 251 + ".pdf" = 255 bytes; once that exists the numbered form needs the
  // stem cut to 247.
  EXPECT_EQ(*first, dir / (std::string(251, 'm') + ".pdf"));
  EXPECT_EQ(*second, dir / (std::string(247, 'm') + " (2).pdf"));
}

// Creating inside a regular file fails with an error other than the name being taken, so the
// search stops instead of numbering, and the file keeps its content.
TEST_F(ReserveDownloadPath, AnErrorOtherThanTakenEndsTheSearch) {
  // A file where the folder should be: every candidate would fail the same way.
  write(dir / "not-a-folder", "user's");
  EXPECT_FALSE(reserve_download_path(dir / "not-a-folder", "a.pdf").has_value());
  EXPECT_EQ(read(dir / "not-a-folder"), "user's");
}

TEST_F(ReserveDownloadPath, FolderThatTakesNoFileGivesNone) {
  // A missing folder is not created: the temporary folder stays empty.
  EXPECT_FALSE(reserve_download_path(dir / "missing", "a.pdf").has_value());
  EXPECT_TRUE(fs::is_empty(dir));
}

using test::ScopedEnv;

// The handler with a home folder of its own whose XDG configuration names
// "$HOME/Downloads", and the fake shell for the reveals.
struct DownloadHandler : TempFolder {
  // Used to point HOME and XDG_CONFIG_HOME at the test's own folders for each test.
  ScopedEnv env;
  // Members are initialized in declaration order, so app must come before handle and handle before
  // fake, which are built from them.
  shell::App app = shell::fake::build_app();
  shell::AppHandle handle = app.handle();
  shell::fake::FakeBackend& fake = shell::fake::backend_of(handle);
  fs::path home;
  fs::path downloads;

  void SetUp() override {
    TempFolder::SetUp();
    home = dir / "home";
    downloads = home / "Downloads";
    fs::create_directories(downloads);
    fs::create_directories(home / ".config");
    // Names the Downloads folder through $HOME, so the handler resolves it against the HOME set
    // just below.
    write(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", (home / ".config").string());
    // Setting up leaves nothing in the log, so each test sees only the operations of its own
    // calls.
    fake.clear_operations();
  }

  // The destination the handler chose; `reserved` says whether it told the
  // shell it made that file.
  fs::path request(std::string const& address, fs::path proposed = {}, bool* reserved = nullptr) {
    // The handler answers by writing the destination into the event itself; std::get throws if the
    // event no longer holds a DownloadRequest.
    shell::DownloadEvent event = shell::DownloadRequest{parse(address), std::move(proposed)};
    EXPECT_TRUE(download_handler(handle, shell::WebView(handle, "main"), event));
    auto const& answer = std::get<shell::DownloadRequest>(event);
    if (reserved != nullptr) *reserved = answer.destination_reserved;
    return answer.destination;
  }
  void finish(std::string const& address, std::optional<fs::path> path, bool success) {
    shell::DownloadEvent event = shell::DownloadFinish{parse(address), std::move(path), success};
    EXPECT_TRUE(download_handler(handle, shell::WebView(handle, "main"), event));
  }
};

TEST_F(DownloadHandler, ReservesAFreeNameInTheDownloadsFolder) {
  write(downloads / "report.pdf", "first");
  write(downloads / "report (2).pdf", "second");
  bool reserved = false;
  // The proposal's folder is ignored: only its file name is used, placed in Downloads after the
  // two taken names.
  fs::path const path = request("https://h.example/get?id=1", "/tmp/engine/report.pdf", &reserved);
  EXPECT_EQ(path, downloads / "report (3).pdf");
  EXPECT_TRUE(reserved);
  EXPECT_TRUE(is_empty_file(path));
  EXPECT_EQ(read(downloads / "report.pdf"), "first");
  EXPECT_EQ(read(downloads / "report (2).pdf"), "second");
  // A second request for the same name before the first has written anything
  // gets a path of its own.
  EXPECT_EQ(request("https://h.example/get?id=2", "report.pdf"), downloads / "report (4).pdf");
  // Requests alone reveal nothing through the shell.
  EXPECT_TRUE(fake.operations().empty());
}

TEST_F(DownloadHandler, FallsBackToHomeWhenDownloadsCannotBeUsed) {
  struct Row {
    char const* name;
    std::string user_dirs;
    std::string file;
  };
  Row const rows[] = {
      {"no Downloads entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "one.bin"},
      {"Downloads folder missing", "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n", "two.bin"},
  };
  // Both cases fall back to HOME: a configuration without a download entry, and one naming a
  // folder that does not exist.
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    write(home / ".config" / "user-dirs.dirs", row.user_dirs);
    fs::path const path = request("https://h.example/files/" + row.file);
    EXPECT_EQ(path, home / row.file);
    EXPECT_TRUE(is_empty_file(path));
  }
  // The missing folder named in the configuration is not created by the fallback.
  EXPECT_FALSE(fs::exists(home / "Gone"));
}

TEST_F(DownloadHandler, LongNamesStayInTheDownloadsFolder) {
  // The numbered name of a long name used to be too long for the folder, and
  // the download went to home instead.
  std::string const name = std::string(249, 'l') + ".bin";
  std::string const address = "https://h.example/files/" + name;
  // The second request finds the 253-byte name taken and gets a numbered name cut to fit rather
  // than a different folder; the 300-byte name is fitted to 255 bytes.
  EXPECT_EQ(request(address), downloads / name);
  EXPECT_EQ(request(address), downloads / (std::string(247, 'l') + " (2).bin"));
  EXPECT_EQ(request("https://h.example/files/" + std::string(300, 'k') + ".bin"),
            downloads / (std::string(251, 'k') + ".bin"));
  // Only .config and Downloads remain in home, so no long name fell back there.
  EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2);  // .config, Downloads
}

TEST_F(DownloadHandler, WithoutAnyFolderTheBareNameIsHandedOverUnreserved) {
  // Relative folders are not used: the destination would not be absolute.
  env.set("HOME", "relative-home");
  bool reserved = true;
  fs::path const path = request("https://h.example/files/a.pdf", {}, &reserved);
  EXPECT_EQ(path, fs::path("a.pdf"));
  EXPECT_FALSE(reserved);
  // No file is made under the relative name either; the shell receives only the bare name.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(DownloadHandler, SuccessIsRevealedAndKept) {
  fs::path const path = request("https://h.example/ok.pdf");
  write(path, "downloaded");
  finish("https://h.example/ok.pdf", path, true);
  // Success with a path produces a single reveal of that path, and the downloaded content is left
  // as written.
  EXPECT_EQ(fake.operations(), (std::vector<Operation>{{"reveal_in_file_manager", path.string(), ""}}));
  EXPECT_EQ(read(path), "downloaded");
}

TEST_F(DownloadHandler, NothingIsRevealedWithoutSuccessAndAPath) {
  write(downloads / "x.pdf", "someone's");
  // Covers failure without a path, failure with a path, and success without a path; none of them
  // reveals anything.
  finish("https://h.example/x.pdf", std::nullopt, false);
  finish("https://h.example/x.pdf", downloads / "x.pdf", false);
  finish("https://h.example/x.pdf", std::nullopt, true);
  EXPECT_TRUE(fake.operations().empty());
  // None of them was this handler's reservation: the file stays.
  EXPECT_EQ(read(downloads / "x.pdf"), "someone's");
}

TEST_F(DownloadHandler, FailureLeavesFilesToTheShell) {
  // The handler keeps nothing between events: a failure reveals nothing and
  // touches no file (the shell removes the file it gave the failed download).
  fs::path const path = request("https://h.example/f.pdf");
  finish("https://h.example/f.pdf", std::nullopt, false);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fake.operations().empty());
}

}  // namespace
}  // namespace varnel
