// The main window's download hook.

#include "src/downloads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "base/utf8.h"
#include "platform/random.h"

namespace varnel {

namespace {

namespace fs = std::filesystem;

// Whether the code point may not stand in a file name: the path and wildcard
// characters of the common desktop systems, and the C0 and C1 controls.
bool replaced_in_name(char32_t c) {
  switch (c) {
    case U'/': case U'\\': case U':': case U'*': case U'?':
    case U'"': case U'<': case U'>': case U'|':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

// Sanitises valid UTF-8 (as utf8_decode_without_bom gives it) one Unicode
// scalar value at a time: a replaced character becomes one "_" whatever its
// length in bytes; everything else is copied unchanged.
std::string sanitise_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    utf8::Decoded const step = utf8::decode(text, i);
    if (replaced_in_name(step.code_point)) {
      out.push_back('_');
    } else {
      out.append(text.substr(i, step.length));
    }
    i += step.length;
  }
  return out;
}

// "." and ".." name folders, not files.
bool usable_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// The final component of the engine's proposal, as text: bytes that are not
// UTF-8 read as U+FFFD. None when it is not a plain file name (an empty
// final component after a separator, ".", "..").
std::optional<std::string> name_from_proposal(fs::path const& proposed) {
  std::string const final_component = proposed.filename().string();
  if (!usable_name(final_component)) return std::nullopt;
  return url::utf8_decode_without_bom(final_component);
}

// The text after the last "/" of the address's path, percent escapes as they
// are; the query and fragment are not part of the path. A path that does not
// begin with "/" (an opaque path, as data: and blob: addresses have) has no
// segment.
std::optional<std::string> name_from_address(url::Url const& address) {
  if (address.has_opaque_path()) return std::nullopt;
  std::string_view const path = address.pathname();
  if (!path.starts_with('/')) return std::nullopt;
  std::string_view const last = path.substr(path.rfind('/') + 1);
  if (!usable_name(last)) return std::nullopt;
  return url::utf8_decode_without_bom(last);
}

// The folders to save into, in order of preference; only absolute paths are
// used, so that a reserved destination is always absolute.
std::vector<fs::path> download_folders() {
  std::vector<fs::path> folders;
  for (auto kind : {platform::KnownFolder::Downloads, platform::KnownFolder::Profile}) {
    auto folder = platform::known_folder_path(kind);
    if (!folder || !folder->is_absolute()) continue;
    if (!folders.empty() && folders.back() == *folder) continue;
    folders.push_back(std::move(*folder));
  }
  return folders;
}

std::optional<std::string> random_hex_number() {
  std::array<std::uint8_t, 8> bytes{};
  if (!platform::random_bytes(bytes)) return std::nullopt;
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(digits[b >> 4U]);
    out.push_back(digits[b & 0xFU]);
  }
  return out;
}

// The name split at its last ".", unless that "." starts the name.
std::pair<std::string_view, std::string_view> stem_and_extension(std::string_view name) {
  auto const dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string name_with_number(std::string_view name, std::string_view number) {
  auto const [stem, extension] = stem_and_extension(name);
  std::string out;
  out.reserve(name.size() + number.size() + 3);
  out.append(stem).append(" (").append(number).append(")").append(extension);
  return out;
}

// The longest start of valid UTF-8 `text` of at most `size` bytes that ends
// on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0U) == 0x80U) --size;
  return text.substr(0, size);
}

// The names a web engine writes through while it downloads to a name: its
// partial file and that file's backup. Another download may own them.
constexpr std::array<std::string_view, 2> ENGINE_COMPANIONS = {".wkdownload", ".wkdownload~"};

bool taken_by_companion(fs::path const& path) {
  return std::ranges::any_of(ENGINE_COMPANIONS, [&](std::string_view suffix) {
    fs::path companion = path;
    companion += suffix;
    return platform::entry_exists(companion);
  });
}

}  // namespace

std::string download_name(fs::path const& proposed, url::Url const& address) {
  // The first that gives a name: the proposal's file name, the address's last
  // path segment, the default name.
  std::optional<std::string> name = name_from_proposal(proposed);
  if (!name) name = name_from_address(address);
  if (!name) name = std::string(DEFAULT_DOWNLOAD_NAME);
  return sanitise_name(*name);
}

std::string numbered_name(std::string_view name, unsigned n) { return name_with_number(name, std::to_string(n)); }

std::string fitted_name(std::string_view name, std::string_view number, std::size_t limit) {
  std::string const whole = number.empty() ? std::string(name) : name_with_number(name, number);
  if (whole.size() <= limit) return whole;
  std::string const numbering = number.empty() ? std::string() : " (" + std::string(number) + ")";
  auto [stem, extension] = stem_and_extension(name);
  // NOTE: the stem keeps at least 4 bytes (one character of any length);
  // an extension that leaves less is no extension to keep.
  if (numbering.size() + extension.size() + 4 > limit) {
    stem = name;
    extension = {};
  }
  std::size_t const room = limit > numbering.size() + extension.size() ? limit - numbering.size() - extension.size() : 0;
  std::string out(utf8_prefix(stem, room));
  out.append(numbering).append(extension);
  return out;
}

std::optional<fs::path> reserve_download_path(fs::path const& folder, std::string_view name) {
  std::size_t const limit = platform::name_limit(folder);
  enum class Attempt : std::uint8_t { reserved, taken, refused };
  std::optional<fs::path> reserved;
  auto attempt = [&](std::string_view number) {
    fs::path path = folder / fitted_name(name, number, limit);
    if (taken_by_companion(path)) return Attempt::taken;
    auto made = platform::reserve_file(path);
    if (made) {
      reserved = std::move(path);
      return Attempt::reserved;
    }
    return made.error() == std::errc::file_exists ? Attempt::taken : Attempt::refused;
  };
  // The plain name, then "stem (n)ext" from 2 on; past 9999 a random number,
  // which no run of names can have taken.
  Attempt outcome = attempt("");
  for (unsigned n = 2; n <= 9999 && outcome == Attempt::taken; ++n) outcome = attempt(std::to_string(n));
  for (int tries = 0; tries < 16 && outcome == Attempt::taken; ++tries) {
    auto number = random_hex_number();
    if (!number) break;
    outcome = attempt(*number);
  }
  return reserved;
}

bool download_handler(shell::AppHandle const& app, shell::WebView const& /*webview*/, shell::DownloadEvent& event) {
  if (auto* request = std::get_if<shell::DownloadRequest>(&event)) {
    std::string const name = download_name(request->destination, request->url);
    auto const folders = download_folders();
    for (auto const& folder : folders) {
      // A folder where nothing can be created (missing, read-only) gives way
      // to the next one.
      if (auto reserved = reserve_download_path(folder, name)) {
        request->destination = std::move(*reserved);
        request->destination_reserved = true;
        return true;
      }
    }
    // NOTE: with no folder (or none that takes a file) the destination is the
    // bare name, not reserved; the shell decides what to do with it.
    request->destination = fs::path(name);
    request->destination_reserved = false;
    return true;
  }
  // A finish: the shell takes a failed download's file away itself.
  auto const& finish = std::get<shell::DownloadFinish>(event);
  if (finish.success && finish.path) (void)shell::reveal_in_file_manager(app, *finish.path);
  return true;
}

}  // namespace varnel
