#pragma once
// Where the main window's downloads go: a free name in the user's Downloads
// folder (the home folder when there is none), revealed in the file manager
// once the download has succeeded.
//
// A chosen name is made the download's own before the engine is told: the
// file is created exclusively, and the finished download takes its place (the
// shell does that). So two downloads never share a path, and no file that was
// there before is ever overwritten, renamed or removed. A download that fails
// takes its reserved file away with it (the shell does that too, knowing
// which file each download has). Names are cut to fit the folder's limit.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "shell/shell.h"
#include "url/url.h"

namespace varnel {

// The name used when neither the proposal nor the address gives one.
inline constexpr std::string_view DEFAULT_DOWNLOAD_NAME = "varnel-download";

// The download's file name before numbering: the final component of the
// engine's proposal when it is a plain file name, else the last segment of
// the address's path as written, else DEFAULT_DOWNLOAD_NAME; with / \ : * ? "
// < > | and every control character (U+0000-U+001F, U+007F-U+009F) replaced
// by one "_" each. Never empty; never a path separator, "." or "..".
std::string download_name(std::filesystem::path const& proposed, url::Url const& address);

// `name` numbered `n`: "stem (n)ext", the extension being the last "." and
// what follows it, unless that "." starts the name ("archive.tar (2).gz",
// ".profile (2)", "readme (2)").
std::string numbered_name(std::string_view name, unsigned n);

// The candidate name `number` ("" for the plain name, else "stem (number)ext")
// in at most `limit` bytes: when it is longer, the stem is cut at a character
// boundary and the extension kept; an extension too long to leave room for
// the number and a stem is cut with the rest of the name instead.
std::string fitted_name(std::string_view name, std::string_view number, std::size_t limit);

// Creates the first free one of: `name`, its numbered names 2 to 9999, then
// up to 16 names numbered with a random 16-digit hex value, in `folder`, each
// fitted to the folder's name limit. A candidate is taken when an entry of
// its name exists, or one of the names a web engine writes through while it
// downloads to it ("<name>.wkdownload", "<name>.wkdownload~"): another
// download may be under way there. Any error but "taken" ends the search:
// the folder takes no file. None when no candidate could be created.
std::optional<std::filesystem::path> reserve_download_path(std::filesystem::path const& folder,
                                                         std::string_view name);

// The main window's download hook; always true (no download is refused).
// A request gets an absolute destination that was reserved for it (and says
// so); with no folder that takes a file it gets the bare name, unreserved,
// which the shell refuses (a download never goes to a relative path).
// A finish reveals a successful download's file; the shell removes the
// reserved file of a failed one. Called on the main thread only; keeps no
// state between events.
bool download_handler(shell::AppHandle const& app, shell::WebView const& webview, shell::DownloadEvent& event);

}  // namespace varnel
