#pragma once
// The embedded start page: the files of dist/, Brotli-compressed at build time
// into constant tables, and the provider through which the shell serves them
// on its local origin.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/perfect_hash.h"
#include "shell/assets.h"

namespace varnel::config {

// One embedded file: its path ("/index.html": a leading "/", "/" between
// folder names) and exactly one complete Brotli stream (RFC 7932) whose
// decoding is the file's content.
struct AssetEntry {
  std::string_view path;
  std::span<std::uint8_t const> stored;
};

// The content-security-policy hash sources that go with one HTML page alone.
struct PageHashEntry {
  std::string_view path;
  std::span<shell::CspHashSource const> hashes;
};

using FileTable = PerfectHashTable<AssetEntry>;
using PageHashTable = PerfectHashTable<PageHashEntry>;

// The start page's provider: constant data only, so making one costs no
// parsing, copying or allocation, and any thread may call it.
class StartPageAssets final : public shell::EmbeddedAssets {
 public:
  constexpr StartPageAssets(FileTable files, std::span<shell::CspHashSource const> common,
                            PageHashTable pages) noexcept
      : file_table{files}, common_hashes{common}, page_hashes{pages} {}

  // Does nothing: the tables need no set-up.
  void on_setup() override;
  // The decoded content of the file at exactly `path`; absent when the table
  // has no such path or its stream does not decode completely.
  std::optional<std::vector<std::uint8_t>> find_file(std::string_view path) const override;
  std::size_t file_count() const override;
  // (path, stored Brotli bytes) of every file, in slot order.
  void each_file(std::function<void(std::string_view path, std::span<std::uint8_t const> stored)> const&
                     visit) const override;
  // `common_hashes`, then the hashes of `path`'s own `page_hashes` entry if it has one.
  shell::CspHashes page_csp_hashes(std::string_view path) const override;

  FileTable file_table;
  // Hash sources that apply to every HTML file.
  std::span<shell::CspHashSource const> common_hashes;
  PageHashTable page_hashes;
};

// The provider over the tables the build generated from dist/.
StartPageAssets start_page_assets();

// Decodes one complete Brotli stream into a new buffer whose initial capacity
// is the stream's length. Absent on any decoding error, on a stream cut short
// and on bytes after the stream's end: never partial content.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<std::uint8_t const> stream);

// The tables generated at build time from dist/ (defined in the generated
// source; constant-initialised).
namespace generated {
extern FileTable const file_table;
extern std::span<shell::CspHashSource const> const common_hashes;
extern PageHashTable const page_hashes;
}  // namespace generated

}  // namespace varnel::config
