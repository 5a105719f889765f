// The GTK back end's downloads: each download a window's hook accepts is
// written by the engine into a private folder beside the destination the
// hook chose, and moved onto that destination, a file reserved for it, once
// it has finished.

#include <unistd.h>

#include "platform/files.h"
#include "shell/gtk/backend.h"

namespace varnel::shell::gtk {

namespace {

// What the shell keeps for one download: the hook it reports to (shared with
// the web view, and kept while the download runs even if the view goes) and
// whether the engine reported a failure.
//
// The engine writes a download through names of its own beside the
// destination (a partial file, a backup of whatever had that name, temporary
// files) and deletes the destination when it fails. So it never writes where
// the user's files are: it gets a file in a private folder made for this
// download beside the destination, and the finished file is moved from there
// onto the destination, the file reserved for it. The private folder goes
// once the download has ended.
struct DownloadState {
  AppHandle app;
  std::string label;
  std::shared_ptr<DownloadHook> hook;
  std::optional<url::Url> address;
  bool failed = false;
  // The file reserved for this download (by the hook or here): where the
  // finished file goes; a failure removes it again.
  std::optional<std::filesystem::path> destination;
  std::optional<platform::FileIdentity> destination_identity;
  // The private folder, and the file in it the engine writes.
  std::optional<std::filesystem::path> private_folder;
};

// The name of the engine's file in the private folder; short, so that the
// engine's own longer names there always fit.
constexpr char const* ENGINE_FILE_NAME = "download";

std::optional<url::Url> download_address(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  char const* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr) return std::nullopt;
  auto parsed = url::parse_url(uri);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

// Removes what the engine may have left in the private folder (its file and
// its partial file), then the folder itself; entries of any other name, and
// with them the folder, stay.
void remove_private_folder(std::filesystem::path const& folder) {
  std::filesystem::path const file = folder / ENGINE_FILE_NAME;
  (void)::unlink(file.c_str());
  (void)::unlink((file.string() + ".wkdownload").c_str());
  (void)::rmdir(folder.c_str());
}

void cancel_download(WebKitDownload* download, DownloadState* state) {
  state->failed = true;
  webkit_download_cancel(download);
}

extern "C" gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  if (!state->address) return FALSE;  // the engine's own choice
  // The engine only suggests a name; the proposal is that name in the
  // user's Downloads folder.
  char const* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path proposed = std::filesystem::path(folder != nullptr ? folder : g_get_home_dir()) /
                                   (suggested_filename != nullptr ? suggested_filename : "");
  DownloadEvent event = DownloadRequest{*state->address, std::move(proposed)};
  bool const go_on = (*state->hook)(WebView(state->app, state->label), event);
  auto const& request = std::get<DownloadRequest>(event);
  // A relative destination would land in whatever the working folder is:
  // refused like a download the hook stopped.
  if (!go_on || !request.destination.is_absolute() || !request.destination.has_filename()) {
    cancel_download(download, state);
    return TRUE;
  }
  // The destination becomes this download's own: the hook's reservation, or
  // one made here, which fails when anything is already there.
  if (request.destination_reserved) {
    state->destination_identity = platform::file_identity(request.destination);
  } else if (auto made = platform::reserve_file(request.destination)) {
    state->destination_identity = *made;
  }
  if (!state->destination_identity) {
    cancel_download(download, state);
    return TRUE;
  }
  state->destination = request.destination;
  auto private_folder = platform::make_private_folder(request.destination.parent_path(), ".varnel-download-");
  if (!private_folder) {
    cancel_download(download, state);
    return TRUE;
  }
  state->private_folder = std::move(*private_folder);
  // Nothing is at this name in the new folder, so the engine's exclusive
  // creation succeeds.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, (*state->private_folder / ENGINE_FILE_NAME).c_str());
  return TRUE;
}

extern "C" void on_download_failed(WebKitDownload* /*download*/, GError* /*error*/, gpointer data) {
  static_cast<DownloadState*>(data)->failed = true;
}

// "finished" follows "failed" as well, so the hook hears of every download
// exactly once, here, after the finished file has been moved into place.
extern "C" void on_download_finished(WebKitDownload* download, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  if (!state->failed && state->private_folder && state->destination && state->destination_identity) {
    // Onto the reserved file only while it is still the one made for this
    // download (or onto its free name, should it have been removed).
    std::error_code const moved = platform::move_into_place(*state->private_folder / ENGINE_FILE_NAME,
                                                            *state->destination, *state->destination_identity);
    if (moved) state->failed = true;
  } else {
    state->failed = true;
  }
  if (state->private_folder) remove_private_folder(*state->private_folder);
  if (state->failed && state->destination && state->destination_identity) {
    // Only what this download was given goes: a file that has since taken
    // the name is someone else's.
    (void)platform::remove_reserved_file(*state->destination, *state->destination_identity);
  }
  if (state->address) {
    bool const success = !state->failed;
    DownloadEvent event = DownloadFinish{*state->address, success ? state->destination : std::nullopt, success};
    (void)(*state->hook)(WebView(state->app, state->label), event);
  }
  // Frees the state too, once this handler has returned (forget_download).
  g_signal_handlers_disconnect_by_data(download, state);
}

// The state's owner: GLib calls it when the "finished" handler goes, after
// the download has finished, or with the download should it go unfinished.
extern "C" void forget_download(gpointer data, GClosure* /*closure*/) { delete static_cast<DownloadState*>(data); }

}  // namespace

void GtkBackend::download_started(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  NativeWindow* owner = nullptr;
  for (auto const& [label, window] : windows_) {
    if (window->web_view == view) owner = window.get();
  }
  if (owner == nullptr || !owner->download_hook) return;  // the engine's defaults
  auto state = std::make_unique<DownloadState>(DownloadState{
      handle(), owner->label, owner->download_hook, download_address(download), false, std::nullopt, std::nullopt,
      std::nullopt});
  // The "finished" handler owns the state and the others borrow it: all
  // three go together.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state.get());
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), state.get());
  g_signal_connect_data(download, "finished", G_CALLBACK(on_download_finished), state.release(), forget_download,
                        GConnectFlags{});
}

}  // namespace varnel::shell::gtk
