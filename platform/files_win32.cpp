#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/text_win32.h"

namespace varnel::platform {

namespace {

namespace fs = std::filesystem;

using win32::last_error;

// Closes a file handle when the scope ends.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(FileHandle const&) = delete;
  FileHandle& operator=(FileHandle const&) = delete;
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes now; false (with the system's error set) when closing failed.
  bool close() {
    HANDLE const handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    return CloseHandle(handle) != FALSE;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` for metadata queries only (no access to the content, so no
// program's sharing mode stands in the way). Folders open too;
// `extra_flags` may ask not to follow a link.
FileHandle open_for_query(fs::path const& path, DWORD extra_flags) {
  return FileHandle(CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | extra_flags, nullptr));
}

FileIdentity identity_of(BY_HANDLE_FILE_INFORMATION const& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32U) | std::uint64_t{info.nFileIndexLow}};
}

}  // namespace

std::optional<fs::path> known_folder_path(KnownFolder folder) {
  KNOWNFOLDERID const& id = folder == KnownFolder::Downloads ? FOLDERID_Downloads : FOLDERID_Profile;
  PWSTR found = nullptr;
  HRESULT const result = SHGetKnownFolderPath(id, 0, nullptr, &found);
  std::optional<fs::path> path;
  if (SUCCEEDED(result) && found != nullptr) path = fs::path(found);
  // The buffer is the caller's to free whether or not the call succeeded.
  CoTaskMemFree(found);
  return path;
}

bool path_exists(fs::path const& path) { return open_for_query(path, 0).valid(); }

bool entry_exists(fs::path const& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

Result<FileIdentity, std::error_code> reserve_file(fs::path const& path) {
  // CREATE_NEW fails on any entry at the name, a link included, which it
  // does not follow.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file.valid()) return Err{last_error()};
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file.get(), &info) == FALSE) {
    // Without its identity the file could not be told apart later: give the
    // name back rather than hold a file nobody can clean up safely.
    std::error_code const error = last_error();
    file.close();
    DeleteFileW(path.c_str());
    return Err{error};
  }
  return identity_of(info);
}

std::optional<FileIdentity> file_identity(fs::path const& path) {
  FileHandle const file = open_for_query(path, FILE_FLAG_OPEN_REPARSE_POINT);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || GetFileInformationByHandle(file.get(), &info) == FALSE) return std::nullopt;
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return std::nullopt;
  return identity_of(info);
}

bool remove_reserved_file(fs::path const& path, FileIdentity identity) {
  if (file_identity(path) != identity) return false;
  return DeleteFileW(path.c_str()) != FALSE;
}

namespace {

// Creates a new file beside `file` named after it with a suffix no entry
// has, for writing; INVALID_HANDLE_VALUE (with the system's error set) when
// none can be made.
HANDLE create_temporary(fs::path const& file, fs::path& temporary) {
  // The name need not be secret: CREATE_NEW never opens what is there.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%lx-%x.tmp", GetCurrentProcessId(), counter.fetch_add(1));
    temporary = file;
    temporary += suffix;
    HANDLE const handle =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    DWORD const error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// Writes all of `text`, in pieces the DWORD count takes.
bool write_all(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    DWORD const size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 30));
    DWORD written = 0;
    if (WriteFile(file, text.data(), size, &written, nullptr) == FALSE) return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

Result<Ok, AtomicWriteFailure> write_file_atomically(fs::path const& file, std::string_view content) {
  using Step = AtomicWriteFailure::Step;
  fs::path const folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // A new file beside the target, so the move stays on one volume.
  fs::path temporary;
  FileHandle handle(create_temporary(file, temporary));
  if (!handle.valid()) return Err{AtomicWriteFailure{Step::create_temporary, folder, last_error()}};
  // Gives the temporary file up, keeping the error of the step that failed.
  auto abandon = [&](Step step, fs::path const& path) {
    std::error_code const error = last_error();
    if (handle.valid()) handle.close();
    DeleteFileW(temporary.c_str());
    return Err{AtomicWriteFailure{step, path, error}};
  };
  // The whole content, on disk before the move makes it the file.
  if (!write_all(handle.get(), content)) return abandon(Step::write, temporary);
  if (FlushFileBuffers(handle.get()) == FALSE) return abandon(Step::flush, temporary);
  if (!handle.close()) return abandon(Step::close, temporary);
  // The move replaces the old file in one step and returns only once it is
  // on disk.
  if (MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE)
    return abandon(Step::replace, file);
  return Ok{};
}

}  // namespace varnel::platform
