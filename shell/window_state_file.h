#pragma once
// What the window-state component keeps of each window, the file that holds
// it (".window-state.json" in the application's configuration folder), and
// the rule that puts a saved window back on the screen. No desktop calls:
// the back end measures and moves windows, this module decides.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace varnel::shell {

// The aspects of a window the window-state component saves and restores.
enum class StateFlags : std::uint8_t {
  size = 1U << 0U,
  position = 1U << 1U,
  maximized = 1U << 2U,
  visible = 1U << 3U,
  decorations = 1U << 4U,
  fullscreen = 1U << 5U,
  all = 0x3FU,
};

constexpr StateFlags operator|(StateFlags a, StateFlags b) {
  return static_cast<StateFlags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
// Whether every aspect of `wanted` is in `set`.
constexpr bool has_flags(StateFlags set, StateFlags wanted) {
  return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(wanted)) == static_cast<std::uint8_t>(wanted);
}

// A point and a rectangle on the screen, in logical pixels.
struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(ScreenPoint const&, ScreenPoint const&) = default;
};
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(ScreenRect const&, ScreenRect const&) = default;
};

// The saved state of one window. Size and position are the window's normal
// geometry, the one it has when it is neither maximised nor full-screen (so a
// window saved maximised comes back maximised and un-maximises to where it
// was): the size of its content, and the top-left corner of its frame.
struct WindowState {
  LogicalSize size;
  std::optional<ScreenPoint> position;  // none: never known (the system placed it)
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  friend bool operator==(WindowState const&, WindowState const&) = default;
};

// The saved windows by label.
using WindowStates = std::map<std::string, WindowState, std::less<>>;

// The bounds the file format accepts; a value outside them makes its window's
// entry malformed.
inline constexpr int MAX_WINDOW_EXTENT = 100'000;     // width, height: 1 ..
inline constexpr int MAX_WINDOW_COORDINATE = 1'000'000;  // x, y: -.. ..
// A file larger than this is not a state file.
inline constexpr std::uintmax_t MAX_STATE_FILE_BYTES = 1U << 20U;

// The file's text: a JSON object with one member per window label, e.g.
// {"main": {"width": 1280, "height": 840, "x": 40, "y": 30, "maximized": false,
//           "visible": true, "decorated": true, "fullscreen": false}}
// ("x" and "y" together or not at all; absent flags take their defaults).
// Text that is not such an object gives no windows; a member that is not a
// valid window entry is left out and the others are kept.
WindowStates parse_window_states(std::string_view text);
std::string serialize_window_states(WindowStates const& states);

// Reads the file. A missing, unreadable, oversized or malformed file gives no
// windows: the application starts as on its first start.
WindowStates read_window_states(std::filesystem::path const& file);

// Replaces the file atomically (platform::write_file_atomically), creating
// its folder if missing: on any failure the old file stays as it was, so a
// crash or a full disk never leaves a truncated file behind.
Outcome<> write_window_states(std::filesystem::path const& file, WindowStates const& states);

// The screen as windows may be placed on it.
struct DisplayLayout {
  // Whether the display server lets a program place its windows (X11 does;
  // Wayland does not).
  bool positions_allowed = false;
  // The work area of each monitor (the monitor less panels and docks).
  std::vector<ScreenRect> workareas;
};

// What to do to a new window, before it is first shown, to restore it.
struct RestorePlan {
  std::optional<LogicalSize> size;
  std::optional<ScreenPoint> position;
  bool maximized = false;
  bool fullscreen = false;
  std::optional<bool> decorated;
  bool visible = true;
  friend bool operator==(RestorePlan const&, RestorePlan const&) = default;
};

// Restores the aspects in `flags`. The position only where the display
// server allows it and only when the saved rectangle overlaps a monitor's
// work area, so a window never comes back on a monitor that is gone.
RestorePlan plan_restore(WindowState const& saved, StateFlags flags, DisplayLayout const& display);

// Whether the two rectangles share at least one pixel.
bool rects_overlap(ScreenRect const& a, ScreenRect const& b);

}  // namespace varnel::shell
