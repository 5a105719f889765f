#pragma once
// The file-system services the program needs: the user's known folders, the
// "is this path taken" query, exclusive creation of a file so that a name
// chosen for a download can never be taken by anyone else in the meantime,
// and replacing a file's content in one step.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/result.h"

namespace varnel::platform {

// The folders the program asks the system for by name.
enum class KnownFolder : unsigned char {
  Downloads,  // the user's Downloads folder (XDG user directory DOWNLOAD;
              // on Windows the known folder FOLDERID_Downloads)
  Profile,    // the user's home folder (on Windows FOLDERID_Profile)
};

// The folder's path for the current user, or none when the system does not
// name one. On Linux the Downloads folder is read from the XDG user-dirs file
// each time, so a changed configuration (or environment) is seen at the next
// ask; on Windows the shell is asked each time. The folder itself need not
// exist.
[[nodiscard]] std::optional<std::filesystem::path> known_folder_path(KnownFolder folder);

// Whether a metadata query on `path` succeeds, following links: a file, a
// folder or anything else counts; a dangling link, an access error or a
// malformed path counts as no entry.
[[nodiscard]] bool path_exists(std::filesystem::path const& path);

// Whether any entry exists at `path` itself (a link is not followed, so a
// dangling link counts); an error other than "no such entry" counts as none.
[[nodiscard]] bool entry_exists(std::filesystem::path const& path);

// Which file an entry is, so that a file can be told from another that later
// took its name: the device and inode numbers (on Windows the volume's serial
// number and the file index).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(FileIdentity const&, FileIdentity const&) = default;
};

// Creates `path` as a new empty file (mode 0644 before the umask; on Windows
// with the folder's inherited access), failing when any entry exists there, a
// dangling link included: the atomic form of "no entry exists, so the name is
// mine". The error is the system's.
[[nodiscard]] Result<FileIdentity, std::error_code> reserve_file(std::filesystem::path const& path);

// The identity of the regular file at `path` (a link is not followed); none
// when there is no regular file there.
[[nodiscard]] std::optional<FileIdentity> file_identity(std::filesystem::path const& path);

// Removes the entry at `path` only while it is still the file that
// `identity` names (a link is not followed). True when it removed it.
bool remove_reserved_file(std::filesystem::path const& path, FileIdentity identity);

#if !defined(_WIN32)
// The Linux download path alone uses these; nothing on Windows calls them yet.

// The longest file name, in bytes, that `folder` takes (the file system's
// limit); 255 when the system does not say.
[[nodiscard]] std::size_t name_limit(std::filesystem::path const& folder);

// Creates a new folder in `parent`, readable and writable by the user only,
// named `prefix` followed by six random characters; no entry that existed
// before is used. The error is the system's.
[[nodiscard]] Result<std::filesystem::path, std::error_code> make_private_folder(std::filesystem::path const& parent,
                                                                                std::string_view prefix);

// Puts the file at `from` under the name `to` without ever replacing what
// someone else has there: the entry at `to` may be the file `reserved` names,
// still empty as reserve_file made it (it is replaced), or nothing at all (the
// move cannot replace an entry that appears meanwhile). Anything else at `to`
// gives "file exists" and nothing moves. Both paths must lie on one file
// system.
[[nodiscard]] std::error_code move_into_place(std::filesystem::path const& from, std::filesystem::path const& to,
                                              FileIdentity reserved);
#endif

// Which step of write_file_atomically failed, on which path, and the system's
// error.
struct AtomicWriteFailure {
  enum class Step : std::uint8_t {
    create_temporary,  // `path`: the folder the temporary file was to go in
    write,             // `path`: the temporary file
    flush,             // `path`: the temporary file
    close,             // `path`: the temporary file
    replace,           // `path`: the file being replaced
  };
  Step step;
  std::filesystem::path path;
  std::error_code error;
};

// The failure as one line in UTF-8: what could not be done, the path and the
// system's text, e.g. "cannot replace /home/u/.config/app/state.json: Is a
// directory".
[[nodiscard]] std::string describe(AtomicWriteFailure const& failure);

// Replaces `file` with `content` in one step: the content goes to a new
// temporary file beside it (on Linux readable and writable by the user only,
// as the file then is; on Windows with the folder's inherited access), which
// is flushed to disk and renamed over `file`, and the rename itself is made
// durable (the folder flushed; on Windows a write-through move). The folder
// must exist.
// On any failure the temporary file is removed and `file` stays as it was, so
// a crash or a full disk never leaves a truncated file behind.
[[nodiscard]] Result<Ok, AtomicWriteFailure> write_file_atomically(std::filesystem::path const& file,
                                                                               std::string_view content);

}  // namespace varnel::platform
