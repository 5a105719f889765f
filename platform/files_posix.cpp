#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::platform {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> non_empty_env(char const* name) {
  char const* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// $HOME when set, else the password database's entry for the user.
std::optional<fs::path> home_folder() {
  if (auto home = non_empty_env("HOME")) return fs::path(*home);
  long const hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384U);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return fs::path(found->pw_dir);
}

// https://specifications.freedesktop.org/basedir-spec/latest/ — a relative
// $XDG_CONFIG_HOME is invalid and ignored.
std::optional<fs::path> config_folder(std::optional<fs::path> const& home) {
  if (auto env = non_empty_env("XDG_CONFIG_HOME")) {
    fs::path dir(*env);
    if (dir.is_absolute()) return dir;
  }
  if (!home) return std::nullopt;
  return *home / ".config";
}

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The XDG user-dirs file (https://www.freedesktop.org/wiki/Software/xdg-user-dirs/),
// read as GLib reads it: lines `XDG_DOWNLOAD_DIR="$HOME/Downloads"` or with
// an absolute path; the value ends at the line's last quote, one trailing
// slash is dropped, and a later line overrides an earlier one.
std::optional<fs::path> user_dir(std::string_view key) {
  auto const home = home_folder();
  auto const config = config_folder(home);
  if (!config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs", std::ios::binary);
  if (!in) return std::nullopt;
  std::optional<fs::path> result;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view p = skip_blanks(line);
    if (!p.starts_with(key)) continue;
    p = skip_blanks(p.substr(key.size()));
    if (!p.starts_with('=')) continue;
    p = skip_blanks(p.substr(1));
    if (!p.starts_with('"')) continue;
    p.remove_prefix(1);
    bool relative = false;
    if (p.starts_with("$HOME")) {
      p.remove_prefix(5);
      relative = true;
    } else if (!p.starts_with('/')) {
      continue;
    }
    auto const close = p.rfind('"');
    if (close == std::string_view::npos) continue;
    p = p.substr(0, close);
    if (p.ends_with('/')) p.remove_suffix(1);
    if (relative) {
      if (!home) continue;
      while (p.starts_with('/')) p.remove_prefix(1);
      result = p.empty() ? *home : *home / fs::path(std::string(p));
    } else if (!p.empty()) {
      result = fs::path(std::string(p));
    } else {
      result = fs::path("/");
    }
  }
  return result;
}

}  // namespace

std::optional<fs::path> known_folder_path(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Downloads:
      return user_dir("XDG_DOWNLOAD_DIR");
    case KnownFolder::Profile:
      return home_folder();
  }
  return std::nullopt;
}

bool path_exists(fs::path const& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool entry_exists(fs::path const& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::size_t name_limit(fs::path const& folder) {
  long const limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255U;
}

Result<FileIdentity, std::error_code> reserve_file(fs::path const& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Err{std::error_code(errno, std::generic_category())};
  struct stat info {};
  int const stat_result = ::fstat(fd, &info);
  int const stat_error = errno;
  ::close(fd);
  if (stat_result != 0) {
    // Without its identity the file could not be told apart later: give the
    // name back rather than hold a file nobody can clean up safely.
    ::unlink(path.c_str());
    return Err{std::error_code(stat_error, std::generic_category())};
  }
  return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> file_identity(fs::path const& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

bool remove_reserved_file(fs::path const& path, FileIdentity identity) {
  if (file_identity(path) != identity) return false;
  return ::unlink(path.c_str()) == 0;
}

Result<fs::path, std::error_code> make_private_folder(fs::path const& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return Err{std::error_code(errno, std::generic_category())};
  return fs::path(pattern);
}

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Whether the call failed because the file system does not offer the kind of
// rename asked for.
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Moves `from` to the free name `to`; an entry that takes `to` meanwhile
// makes it fail with "file exists" and stays. Where the file system has no
// such rename, a hard link does the same (it never replaces), then the old
// name goes.
std::error_code move_to_free_name(fs::path const& from, fs::path const& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (!unsupported(errno)) return last_error();
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  (void)::unlink(from.c_str());
  return {};
}

// Whether the entry at `path` is the reserved file, still empty as it was
// made (an entry that reuses its inode number after it was removed almost
// always has content).
bool still_reserved(fs::path const& path, FileIdentity reserved) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
         FileIdentity{info.st_dev, info.st_ino} == reserved;
}

}  // namespace

std::error_code move_into_place(fs::path const& from, fs::path const& to, FileIdentity reserved) {
  if (struct stat info {}; ::lstat(to.c_str(), &info) != 0) {
    if (errno != ENOENT) return last_error();
    return move_to_free_name(from, to);
  }
  if (!still_reserved(to, reserved)) return std::make_error_code(std::errc::file_exists);
  // The two entries swap places at once; what came back is checked, so that
  // a file someone put at `to` since the check above goes back unharmed.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    if (still_reserved(from, reserved)) {
      (void)::unlink(from.c_str());
      return {};
    }
    (void)::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
    return std::make_error_code(std::errc::file_exists);
  }
  if (!unsupported(errno)) return last_error();
  // NOTE: without an exchanging rename the reservation is replaced in place;
  // only a file swapped in between the check above and this call could be
  // lost, and only someone who replaced the program's own file could do that.
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

namespace {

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

}  // namespace

Result<Ok, AtomicWriteFailure> write_file_atomically(fs::path const& file, std::string_view content) {
  using Step = AtomicWriteFailure::Step;
  fs::path const folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // A new file beside the target, so the rename stays on one file system.
  std::string temporary = (folder / (file.filename().string() + ".XXXXXX")).string();
  int const fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Err{AtomicWriteFailure{Step::create_temporary, folder, last_error()}};
  // Gives the temporary file up; `fd` is closed already when `open` is false.
  auto abandon = [&](Step step, fs::path const& path, bool open) {
    std::error_code const error = last_error();
    if (open) ::close(fd);
    ::unlink(temporary.c_str());
    return Err{AtomicWriteFailure{step, path, error}};
  };
  // The whole content, on disk before the rename makes it the file.
  if (!write_all(fd, content)) return abandon(Step::write, temporary, true);
  if (::fsync(fd) != 0) return abandon(Step::flush, temporary, true);
  if (::close(fd) != 0) return abandon(Step::close, temporary, false);
  // The rename replaces the old file in one step.
  if (::rename(temporary.c_str(), file.c_str()) != 0) return abandon(Step::replace, file, false);
  // The folder's entry, so the rename itself survives a power cut.
  if (int const dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return Ok{};
}

}  // namespace varnel::platform
