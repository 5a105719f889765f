#include "shell/window_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

namespace varnel::shell {

namespace {

using nlohmann::json;

std::optional<int> bounded_int(json const& entry, char const* key, int low, int high) {
  auto const found = entry.find(key);
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  // Integers the JSON reader keeps as unsigned are compared as unsigned, so a
  // huge value never wraps into range.
  if (found->is_number_unsigned()) {
    auto const value = found->get<std::uint64_t>();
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
  if (!maximized || !visible || !decorated || !fullscreen) return std::nullopt;
  state.maximized = *maximized;
  state.visible = *visible;
  state.decorated = *decorated;
  state.fullscreen = *fullscreen;
  return state;
}

// Writes all of `text` to `fd`, going on after short writes and interrupts.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t const written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string failure(std::string_view what, std::filesystem::path const& path, int error) {
  std::string text(what);
  text.append(" ").append(path.string()).append(": ").append(std::strerror(error));
  return text;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
  WindowStates states;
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
  std::filesystem::path const folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return Err{"cannot create the folder " + folder.string() + ": " + made.message()};

  std::string const text = serialize_window_states(states);
  // 1. A new file beside the target, so the rename stays on one file system.
  std::string temporary = (folder / (file.filename().string() + ".XXXXXX")).string();
  int const fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Err{failure("cannot create a temporary file in", folder, errno)};
  auto abandon = [&](std::string_view what, int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Outcome<>(Err{failure(what, temporary, error)});
  };
  // 2. The whole text, on disk before the rename makes it the file.
  if (!write_all(fd, text)) return abandon("cannot write", errno);
  if (::fsync(fd) != 0) return abandon("cannot flush", errno);
  if (::close(fd) != 0) {
    int const error = errno;
    ::unlink(temporary.c_str());
    return Err{failure("cannot close", temporary, error)};
  }
  // 3. The rename replaces the old file in one step.
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    int const error = errno;
    ::unlink(temporary.c_str());
    return Err{failure("cannot replace", file, error)};
  }
  // 4. The folder's entry, so the rename itself survives a power cut.
  if (int const dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return Ok{};
}

bool rects_overlap(ScreenRect const& a, ScreenRect const& b) {
  auto const right = [](ScreenRect const& r) { return std::int64_t{r.x} + r.width; };
  auto const bottom = [](ScreenRect const& r) { return std::int64_t{r.y} + r.height; };
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
  return a.x < right(b) && b.x < right(a) && a.y < bottom(b) && b.y < bottom(a);
}

RestorePlan plan_restore(WindowState const& saved, StateFlags flags, DisplayLayout const& display) {
  RestorePlan plan;
  if (has_flags(flags, StateFlags::size)) plan.size = saved.size;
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
