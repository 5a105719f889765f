/*
 * Reads and writes saved window states as one JSON object keyed by window label, and plans which
 * saved values to reapply. Parsing is lenient per entry: a bad entry is dropped and the others are
 * kept, and text that is not a JSON object yields no states. Reading refuses files that are not
 * regular or that exceed MAX_STATE_FILE_BYTES. Writing creates the folder and replaces the file
 * atomically.
 */
#include "shell/window_state_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace varnel::shell {

namespace {

using nlohmann::json;

// Gives a value only when the key holds an integer within [low, high]; a missing key, a float or a
// string gives none.
std::optional<int> bounded_int(json const& entry, char const* key, int low, int high) {
  auto const found = entry.find(key);
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  // Integers the JSON reader keeps as unsigned are compared as unsigned, so a
  // huge value never wraps into range.
  if (found->is_number_unsigned()) {
    auto const value = found->get<std::uint64_t>();
    // Casting a negative low to unsigned would make it huge, so the lower check runs only when low
    // is positive; any unsigned value already meets a lower bound of zero or below.
    if (value > static_cast<std::uint64_t>(high) || (low > 0 && value < static_cast<std::uint64_t>(low))) {
      return std::nullopt;
    }
    return static_cast<int>(value);
  }
  auto const value = found->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

// An absent flag takes `fallback`; a present one must be a boolean.
std::optional<bool> flag(json const& entry, char const* key, bool fallback) {
  auto const found = entry.find(key);
  if (found == entry.end()) return fallback;
  if (!found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

std::optional<WindowState> parse_entry(json const& entry) {
  if (!entry.is_object()) return std::nullopt;
  WindowState state;
  auto const width = bounded_int(entry, "width", 1, MAX_WINDOW_EXTENT);
  auto const height = bounded_int(entry, "height", 1, MAX_WINDOW_EXTENT);
  if (!width || !height) return std::nullopt;
  state.size = LogicalSize{*width, *height};

  bool const has_x = entry.contains("x");
  bool const has_y = entry.contains("y");
  // x and y must come together; an entry with only one of them is dropped rather than placed
  // half-known.
  if (has_x != has_y) return std::nullopt;
  if (has_x) {
    auto const x = bounded_int(entry, "x", -MAX_WINDOW_COORDINATE, MAX_WINDOW_COORDINATE);
    auto const y = bounded_int(entry, "y", -MAX_WINDOW_COORDINATE, MAX_WINDOW_COORDINATE);
    if (!x || !y) return std::nullopt;
    state.position = ScreenPoint{*x, *y};
  }

  auto const maximized = flag(entry, "maximized", false);
  auto const visible = flag(entry, "visible", true);
  auto const decorated = flag(entry, "decorated", true);
  auto const fullscreen = flag(entry, "fullscreen", false);
  // One malformed flag drops the whole entry.
  if (!maximized || !visible || !decorated || !fullscreen) return std::nullopt;
  state.maximized = *maximized;
  state.visible = *visible;
  state.decorated = *decorated;
  state.fullscreen = *fullscreen;
  return state;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
  WindowStates states;
  // With exceptions off, invalid JSON gives a discarded value, which is not an object, so
  // malformed text gives an empty map.
  json const document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return states;
  for (auto const& [label, entry] : document.items()) {
    if (auto state = parse_entry(entry)) states.emplace(label, *state);
  }
  return states;
}

std::string serialize_window_states(WindowStates const& states) {
  json document = json::object();
  for (auto const& [label, state] : states) {
    json entry = {
        {"width", state.size.width},
        {"height", state.size.height},
    };
    if (state.position) {
      entry["x"] = state.position->x;
      entry["y"] = state.position->y;
    }
    entry["maximized"] = state.maximized;
    entry["visible"] = state.visible;
    entry["decorated"] = state.decorated;
    entry["fullscreen"] = state.fullscreen;
    document[label] = std::move(entry);
  }
  return document.dump(2) + "\n";
}

WindowStates read_window_states(std::filesystem::path const& file) {
  std::error_code error;
  // A missing, unreadable or non-regular file reads as no states rather than as an error.
  if (!std::filesystem::is_regular_file(file, error)) return {};
  auto const size = std::filesystem::file_size(file, error);
  if (error || size > MAX_STATE_FILE_BYTES) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return parse_window_states(text);
}

Outcome<> write_window_states(std::filesystem::path const& file, WindowStates const& states) {
  // A bare file name has an empty parent, so its folder is taken as the current directory.
  std::filesystem::path const folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return Err{"cannot create the folder " + folder.string() + ": " + made.message()};

  if (auto written = platform::write_file_atomically(file, serialize_window_states(states)); !written) {
    return Err{platform::describe(written.error())};
  }
  return Ok{};
}

bool rects_overlap(ScreenRect const& a, ScreenRect const& b) {
  // The right and bottom edges are summed in 64 bits, so a coordinate near the int limit plus a
  // width cannot overflow.
  auto const right = [](ScreenRect const& r) { return std::int64_t{r.x} + r.width; };
  auto const bottom = [](ScreenRect const& r) { return std::int64_t{r.y} + r.height; };
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
  // Edges are half-open: rectangles that only touch, such as one at x 0 with width 100 and one at
  // x 100, do not overlap.
  return a.x < right(b) && b.x < right(a) && a.y < bottom(b) && b.y < bottom(a);
}

RestorePlan plan_restore(WindowState const& saved, StateFlags flags, DisplayLayout const& display) {
  RestorePlan plan;
  if (has_flags(flags, StateFlags::size)) plan.size = saved.size;
  // The saved position is kept only when the flag asks for it, positions are allowed, and the
  // window at its saved size would overlap at least one work area. With no work areas, the
  // position is never taken.
  if (has_flags(flags, StateFlags::position) && display.positions_allowed && saved.position) {
    ScreenRect const rect{saved.position->x, saved.position->y, saved.size.width, saved.size.height};
    for (ScreenRect const& area : display.workareas) {
      if (rects_overlap(rect, area)) {
        plan.position = saved.position;
        break;
      }
    }
  }
  if (has_flags(flags, StateFlags::maximized)) plan.maximized = saved.maximized;
  if (has_flags(flags, StateFlags::fullscreen)) plan.fullscreen = saved.fullscreen;
  if (has_flags(flags, StateFlags::decorations)) plan.decorated = saved.decorated;
  if (has_flags(flags, StateFlags::visible)) plan.visible = saved.visible;
  return plan;
}

}  // namespace varnel::shell
