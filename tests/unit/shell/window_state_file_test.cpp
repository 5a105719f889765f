// The window-state file: round trip, what a broken file gives, the atomic
// write (no partial file and no leftovers when writing fails), and the rule
// that restores a saved window onto the screen.

#include "shell/window_state_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace varnel::shell {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the test's temporary directory, removed afterwards.
class TempFolder {
 public:
  // mkdtemp fills in XXXXXX in place, which needs the writable buffer that data() gives; no test
  // can run without the folder, so failure aborts.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "varnel-window-state-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    path_ = made;
  }
  // Copying is refused, so two objects never remove the same folder.
  TempFolder(TempFolder const&) = delete;
  TempFolder& operator=(TempFolder const&) = delete;
  ~TempFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path const& path() const { return path_; }

 private:
  fs::path path_;
};

void write_text(fs::path const& file, std::string const& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

std::string read_text(fs::path const& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(fs::path const& folder) {
  std::vector<std::string> names;
  for (auto const& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Sorted so that comparisons do not depend on directory iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

// Flags keep WindowState's own defaults; only size and the optional position are set.
WindowState state(int width, int height, std::optional<ScreenPoint> position = std::nullopt) {
  WindowState s;
  s.size = LogicalSize{width, height};
  s.position = position;
  return s;
}

TEST(WindowStateFile, RoundTripKeepsEveryAspectOfEveryWindow) {
  WindowState all_set = state(800, 600, ScreenPoint{-120, 35});
  all_set.maximized = true;
  all_set.visible = false;
  all_set.decorated = false;
  all_set.fullscreen = true;
  // Labels may hold quotes, a slash and non-ASCII text, and the extreme extents and
  // ±MAX_WINDOW_COORDINATE survive the trip.
  struct Row {
    char const* name;
    WindowStates states;
  } const rows[] = {
      {"no windows", {}},
      {"defaults, placed by the system", {{"main", state(1280, 840)}}},
      {"every aspect away from its default", {{"main", all_set}}},
      {"several windows, odd labels",
       {{"main", state(1, 1, ScreenPoint{0, 0})},
        {"a \"quoted\" label/with ünïcode", state(MAX_WINDOW_EXTENT, MAX_WINDOW_EXTENT,
                                                 ScreenPoint{-MAX_WINDOW_COORDINATE, MAX_WINDOW_COORDINATE})}}},
  };
  TempFolder folder;
  // Every row writes the same file, so later rows also check that a write replaces an earlier
  // file.
  auto const file = folder.path() / ".window-state.json";
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parse_window_states(serialize_window_states(row.states)), row.states);
    ASSERT_TRUE(write_window_states(file, row.states));
    EXPECT_EQ(read_window_states(file), row.states);
  }
}

TEST(WindowStateFile, BrokenTextMeansFirstStartDefaults) {
  // When the text as a whole is not a JSON object, the result is empty rather than partial. The
  // NUL row's explicit length of 9 keeps the embedded NUL, which a plain char pointer would cut
  // off.
  struct Row {
    char const* name;
    std::string text;
  } const rows[] = {
      {"empty", ""},
      {"not JSON", "window state"},
      {"cut off", R"({"main": {"width": 800, "height": 6)"},
      {"an array", R"([{"width": 800, "height": 600}])"},
      {"a number", "42"},
      {"NUL bytes", std::string("{\"main\"\0:", 9)},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(parse_window_states(row.text).empty());
  }
}

// A bad entry is dropped on its own. Width and height must be positive integers in range (100001
// is already too large), x and y come together and stay in range (-1000001 is out), and flags must
// be true or false.
TEST(WindowStateFile, MalformedEntryIsDroppedAndTheOthersKept) {
  struct Row {
    char const* name;
    char const* entry;
  } const rows[] = {
      {"not an object", "[800, 600]"},
      {"no width", R"({"height": 600})"},
      {"zero width", R"({"width": 0, "height": 600})"},
      {"negative height", R"({"width": 800, "height": -1})"},
      {"fractional width", R"({"width": 800.5, "height": 600})"},
      {"width as text", R"({"width": "800", "height": 600})"},
      {"width too large", R"({"width": 100001, "height": 600})"},
      {"width beyond 64 bits", R"({"width": 18446744073709551616, "height": 600})"},
      {"width at 2^64-1", R"({"width": 18446744073709551615, "height": 600})"},
      {"x without y", R"({"width": 800, "height": 600, "x": 10})"},
      {"y out of range", R"({"width": 800, "height": 600, "x": 10, "y": -1000001})"},
      {"flag as number", R"({"width": 800, "height": 600, "maximized": 1})"},
      {"flag as null", R"({"width": 800, "height": 600, "visible": null})"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's entry sits under "bad", beside a valid "good" entry.
    auto const states =
        parse_window_states(std::string(R"({"good": {"width": 640, "height": 480}, "bad": )") + row.entry + "}");
    EXPECT_EQ(states, (WindowStates{{"good", state(640, 480)}}));
  }
}

TEST(WindowStateFile, AbsentFlagsTakeTheirDefaultsAndUnknownKeysAreIgnored) {
  auto const states = parse_window_states(R"({"main": {"width": 900, "height": 700, "x": 5, "y": 6, "zoom": 2}})");
  // The unknown "zoom" key is ignored, x and y become the position, and every flag takes the same
  // value as in state().
  EXPECT_EQ(states, (WindowStates{{"main", state(900, 700, ScreenPoint{5, 6})}}));
}

TEST(WindowStateFile, UnreadableFileMeansFirstStartDefaults) {
  TempFolder folder;
  struct Row {
    char const* name;
    fs::path file;
  } const rows[] = {
      {"missing file", folder.path() / "missing.json"},
      {"missing folder", folder.path() / "no" / "such" / "folder.json"},
      {"a folder in its place", folder.path() / "folder.json"},
      {"larger than a state file can be", folder.path() / "huge.json"},
  };
  // A folder at folder.json makes that path exist without being a readable file. The huge file's
  // padding alone is MAX_STATE_FILE_BYTES long, so it is refused for its size even though its JSON
  // is valid.
  fs::create_directory(folder.path() / "folder.json");
  // Valid JSON, but too large to be read at all.
  write_text(folder.path() / "huge.json", R"({"main": {"width": 800, "height": 600}, "pad": ")" +
                                              std::string(MAX_STATE_FILE_BYTES, 'x') + "\"}");
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(read_window_states(row.file).empty());
  }
}

TEST(WindowStateFile, WriteReplacesTheFileAndLeavesNothingElse) {
  TempFolder folder;
  // The write makes the missing "app" folder first.
  auto const file = folder.path() / "app" / ".window-state.json";  // the folder is made on the way
  ASSERT_TRUE(write_window_states(file, {{"main", state(800, 600)}}));
  ASSERT_TRUE(write_window_states(file, {{"main", state(1024, 768, ScreenPoint{3, 4})}}));
  EXPECT_EQ(read_window_states(file), (WindowStates{{"main", state(1024, 768, ScreenPoint{3, 4})}}));
  // Only the state file remains after two writes, so no temporary file is left.
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{".window-state.json"});
}

// The disk fills up halfway through the write (the file-size limit stands in
// for a full disk): the old file is untouched and no temporary file is left.
TEST(WindowStateFile, FailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  TempFolder folder;
  auto const file = folder.path() / ".window-state.json";
  WindowStates const old_states{{"main", state(800, 600, ScreenPoint{10, 20})}};
  ASSERT_TRUE(write_window_states(file, old_states));
  std::string const old_text = read_text(file);

  WindowStates big;
  // The 200 entries make the text more than four times the old file's size, as checked next, so it
  // cannot fit under the limit set below.
  for (int i = 0; i < 200; ++i) big.emplace("window-" + std::to_string(i), state(640, 480));
  ASSERT_GT(serialize_window_states(big).size(), old_text.size() * 4);

  // The file-size limit is set in a child process, so it never affects this process.
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writes past this many bytes fail with EFBIG instead of raising SIGXFSZ.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes, to twice the old text: room for a file like the old one but not
    // for the new text.
    limit.rlim_cur = static_cast<rlim_t>(old_text.size() * 2);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    ::_exit(write_window_states(file, big) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write did not fail; 2: the limit could not be set";
  // The old bytes are unchanged, and the folder holds only the state file.
  EXPECT_EQ(read_text(file), old_text);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{".window-state.json"});
}

TEST(WindowStateFile, WriteThatCannotReplaceReportsAndCleansUp) {
  TempFolder folder;
  auto const file = folder.path() / ".window-state.json";
  fs::create_directory(file);  // a folder where the file should be: the rename fails
  // The entry inside the folder must still be there after the failed write.
  fs::create_directory(file / "keep");
  auto const written = write_window_states(file, {{"main", state(800, 600)}});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot replace"), std::string::npos) << written.error();
  // The only name left is the folder itself, so the temporary file was removed after the failed
  // rename.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{".window-state.json"});
  EXPECT_TRUE(fs::is_directory(file / "keep"));
}

TEST(RestorePlan, RestoresTheChosenAspectsAndPositionsOnlyOntoAVisibleMonitor) {
  WindowState saved = state(1000, 700, ScreenPoint{100, 50});
  saved.maximized = true;
  saved.fullscreen = true;
  saved.decorated = false;
  saved.visible = false;
  // The first field allows positions to be set. There are two work areas side by side: 1600×1000
  // at the origin, and 1280×1024 starting at x 1600.
  DisplayLayout const x11{true, {ScreenRect{0, 0, 1600, 1000}, ScreenRect{1600, 0, 1280, 1024}}};

  auto with_position = [&](std::optional<ScreenPoint> position) {
    WindowState s = saved;
    s.position = position;
    return s;
  };
  // This is everything the saved state holds: size, position, maximised and full screen on, and
  // decorations and visibility off.
  RestorePlan everything{LogicalSize{1000, 700}, ScreenPoint{100, 50}, true, true, false, false};
  auto without_position = [&] {
    RestorePlan p = everything;
    p.position.reset();
    return p;
  };
  // Each aspect not chosen gets the plan's neutral value: no size, position or decorations, not
  // maximised or full screen, and visible.
  auto only = [](StateFlags flags, RestorePlan p) {
    if (!has_flags(flags, StateFlags::size)) p.size.reset();
    if (!has_flags(flags, StateFlags::position)) p.position.reset();
    if (!has_flags(flags, StateFlags::maximized)) p.maximized = false;
    if (!has_flags(flags, StateFlags::fullscreen)) p.fullscreen = false;
    if (!has_flags(flags, StateFlags::decorations)) p.decorated.reset();
    if (!has_flags(flags, StateFlags::visible)) p.visible = true;
    return p;
  };
  auto moved = [&](ScreenPoint point) {
    RestorePlan p = everything;
    p.position = point;
    return p;
  };

  // When the first field of the layout is false, or no work area is known, the position is dropped
  // even though it would lie on a monitor. Every other aspect is kept.
  struct Row {
    char const* name;
    WindowState saved;
    StateFlags flags;
    DisplayLayout display;
    RestorePlan expected;
  } const rows[] = {
      {"all aspects", saved, StateFlags::all, x11, everything},
      {"size and position only", saved, StateFlags::size | StateFlags::position, x11,
       only(StateFlags::size | StateFlags::position, everything)},
      {"maximised, visible and decorations only",
       saved, StateFlags::maximized | StateFlags::visible | StateFlags::decorations, x11,
       only(StateFlags::maximized | StateFlags::visible | StateFlags::decorations, everything)},
      {"display server places windows itself (Wayland)", saved, StateFlags::all, DisplayLayout{false, x11.workareas},
       without_position()},
      {"no monitors known", saved, StateFlags::all, DisplayLayout{true, {}}, without_position()},
      {"never placed", with_position(std::nullopt), StateFlags::all, x11, without_position()},
      {"on the second monitor", with_position(ScreenPoint{2000, 100}), StateFlags::all, x11,
       moved(ScreenPoint{2000, 100})},
      {"mostly off screen, one pixel on", with_position(ScreenPoint{-999, -699}), StateFlags::all, x11,
       moved(ScreenPoint{-999, -699})},
      {"monitor gone: right of every monitor", with_position(ScreenPoint{2880, 0}), StateFlags::all, x11,
       without_position()},
      {"monitor gone: touching the left edge only", with_position(ScreenPoint{-1000, 0}), StateFlags::all, x11,
       without_position()},
      {"monitor gone: below every monitor", with_position(ScreenPoint{0, 1024}), StateFlags::all, x11,
       without_position()},
  };
  // A 1000×700 window at (-999, -699) reaches to (1, 1), end excluded, so it shares the pixel (0,
  // 0) with the first monitor, and that keeps the position. At x 2880 it starts where the second
  // monitor ends (1600 + 1280). From x -1000 it ends at 0, sharing only an edge. At y 1024 it
  // starts below the taller monitor. Each of those three drops the position.
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(plan_restore(row.saved, row.flags, row.display), row.expected);
  }
}

}  // namespace
}  // namespace varnel::shell
