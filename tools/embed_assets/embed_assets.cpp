// embed_assets: turns the start page's files into a C++ source of constant
// tables (see config/start_page_assets.h).
//
//   embed_assets --output <file.cpp> --dir <folder> [--script-hash <name>]...
//                [--page <name>]... <name>...
//
// Each <name> (relative to <folder>, "/"-separated) becomes the table entry
// "/<name>" holding one Brotli stream (RFC 7932) of the file: window 22 bits,
// quality 11, a single compressed meta-block that is also the last one, one
// literal code. Each
// --script-hash file adds its "'sha256-<base64>'" source to the hashes every
// HTML page gets; each --page file gets an entry of its own in the page-hash
// table (with no hashes of its own). The key and displacement pairs of both
// perfect-hash tables are found by a deterministic search, so the same input
// always gives the same source.

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/perfect_hash.h"
#include "platform/digest.h"

namespace {

using varnel::config::Displacement;
using varnel::config::SipHash128;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWindowBits = 22;
constexpr int kQuality = BROTLI_MAX_QUALITY;
// The first byte of a stream with a 22-bit window whose first meta-block is
// the last, is not empty and has a 4-nibble length: WBITS code 1011, ISLAST 1,
// ISLASTEMPTY 0, MNIBBLES 00.
constexpr std::uint8_t kSingleMetaBlockHeader = 0x1B;

[[noreturn]] void fail(std::string const& message) {
  std::cerr << "embed_assets: " << message << '\n';
  std::exit(1);
}

struct File {
  std::string name;  // relative to the folder
  std::string path;  // table key: "/" + name
  Bytes content;
  Bytes stored;
};

Bytes read_file(std::string const& filename) {
  std::ifstream in{filename, std::ios::binary};
  if (!in) fail("cannot read " + filename);
  return Bytes{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

// A file name fit to become a table key: non-empty "/"-separated segments,
// none of them "." or "..".
bool valid_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view const segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find('\\') != std::string_view::npos)
      return false;
    start = end + 1;
  }
  return true;
}

Bytes compress(Bytes const& content, std::string const& name) {
  BrotliEncoderState* enc = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  if (enc == nullptr) fail("cannot create a Brotli encoder");
  // The size hint and the largest input block keep a small file in one
  // meta-block. One literal code instead of one per literal context: every
  // find_file decodes afresh, and for these small files building the per-context
  // codes costs the decoder more than the data (start.js: 6.1 µs against 3.8 µs
  // here) while saving about 1% of the stored bytes.
  bool ok = BrotliEncoderSetParameter(enc, BROTLI_PARAM_QUALITY, kQuality) &&
            BrotliEncoderSetParameter(enc, BROTLI_PARAM_LGWIN, kWindowBits) &&
            BrotliEncoderSetParameter(enc, BROTLI_PARAM_LGBLOCK, BROTLI_MAX_INPUT_BLOCK_BITS) &&
            BrotliEncoderSetParameter(enc, BROTLI_PARAM_MODE, BROTLI_MODE_TEXT) &&
            BrotliEncoderSetParameter(enc, BROTLI_PARAM_DISABLE_LITERAL_CONTEXT_MODELING, 1) &&
            BrotliEncoderSetParameter(enc, BROTLI_PARAM_SIZE_HINT,
                                      static_cast<std::uint32_t>(std::min<std::size_t>(content.size(), 1U << 30)));
  Bytes out;
  std::size_t available_in = content.size();
  std::uint8_t const* next_in = content.data();
  while (ok && !BrotliEncoderIsFinished(enc)) {
    std::size_t available_out = 0;
    ok = BrotliEncoderCompressStream(enc, BROTLI_OPERATION_FINISH, &available_in, &next_in, &available_out,
                                     nullptr, nullptr);
    std::size_t size = 0;
    std::uint8_t const* chunk = BrotliEncoderTakeOutput(enc, &size);
    out.insert(out.end(), chunk, chunk + size);
  }
  BrotliEncoderDestroyInstance(enc);
  if (!ok) fail("Brotli encoding failed for " + name);
  return out;
}

// The build's promise about every stream: one compressed meta-block, the last,
// holding the whole file, and nothing after the stream.
void check_stream(File const& f) {
  Bytes const& s = f.stored;
  if (s.size() < 3 || s[0] != kSingleMetaBlockHeader) {
    char first[8];
    std::snprintf(first, sizeof first, "0x%02X", s.empty() ? 0U : unsigned{s[0]});
    fail(f.name + ": the stream does not start with a single last meta-block of window 22 (first byte " +
         first + ")");
  }
  // MLEN - 1: the 16 bits that follow the first byte, least significant first.
  std::size_t const mlen = (std::size_t{s[1]} | (std::size_t{s[2]} << 8)) + 1;
  if (mlen != f.content.size())
    fail(f.name + ": the first meta-block holds " + std::to_string(mlen) + " of " +
         std::to_string(f.content.size()) + " bytes");
  Bytes decoded(f.content.size() + 1);
  std::size_t available_in = s.size();
  std::uint8_t const* next_in = s.data();
  std::size_t available_out = decoded.size();
  std::uint8_t* next_out = decoded.data();
  BrotliDecoderState* dec = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (dec == nullptr) fail("cannot create a Brotli decoder");
  BrotliDecoderResult const r =
      BrotliDecoderDecompressStream(dec, &available_in, &next_in, &available_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(dec);
  decoded.resize(decoded.size() - available_out);
  if (r != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || decoded != f.content)
    fail(f.name + ": the stream does not decode to the file");
}

// "'sha256-<standard Base64 with padding>'" of `content`.
std::string sha256_source(Bytes const& content) {
  auto const digest = varnel::platform::sha256(content);
  return "'sha256-" + varnel::platform::base64_encode(digest) + "'";
}

// A perfect-hash layout: the key, the displacement pairs, and for each key
// (by input index) its slot.
struct Layout {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> slot_of;
};

// Tries to place every key with `hash_key`: keys are grouped by their pair
// index g, the largest groups first, and each group takes the first pair
// (d1, d2), d1 and d2 from 0 to n - 1, that puts all its keys in free slots
// of their own.
std::optional<Layout> try_layout(std::uint64_t hash_key, std::vector<std::string> const& keys) {
  std::size_t const n = keys.size();
  Layout layout;
  layout.hash_key = hash_key;
  if (n == 0) return layout;
  std::size_t const groups = (n + 1) / 2;
  layout.displacements.assign(groups, Displacement{0, 0});
  layout.slot_of.assign(n, 0);

  std::vector<SipHash128> hashes;
  std::vector<std::vector<std::size_t>> members(groups);
  for (std::size_t i = 0; i < n; ++i) {
    hashes.push_back(varnel::config::key_hash(hash_key, keys[i]));
    members[varnel::config::displacement_index(hashes[i], groups)].push_back(i);
  }
  std::vector<std::size_t> order(groups);
  for (std::size_t g = 0; g < groups; ++g) order[g] = g;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

  std::vector<bool> taken(n, false);
  for (std::size_t g : order) {
    if (members[g].empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        Displacement const d{d1, d2};
        std::vector<std::size_t> slots;
        bool fits = true;
        for (std::size_t i : members[g]) {
          std::size_t const slot = varnel::config::displaced_slot(hashes[i], d, n);
          if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
            fits = false;
            break;
          }
          slots.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t k = 0; k < slots.size(); ++k) {
          taken[slots[k]] = true;
          layout.slot_of[members[g][k]] = slots[k];
        }
        layout.displacements[g] = d;
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

// SplitMix64: the fixed sequence of candidate keys.
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The first layout for `keys`, trying `preferred` first when given, then the
// candidate keys in order.
Layout find_layout(std::vector<std::string> const& keys, std::optional<std::uint64_t> preferred) {
  if (preferred) {
    if (auto layout = try_layout(*preferred, keys)) return *layout;
  }
  std::uint64_t state = 0;
  for (int attempt = 0; attempt < 1'000'000; ++attempt) {
    if (auto layout = try_layout(splitmix64(state), keys)) return *layout;
  }
  fail("no perfect-hash layout found");
}

// `text` as a C++ string literal; bytes outside printable ASCII as octal escapes.
std::string string_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto const u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u > 0x7e) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", unsigned{u});
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string hex64(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016llxULL", static_cast<unsigned long long>(v));
  return buf;
}

void write_displacements(std::ostream& out, std::string const& name, std::vector<Displacement> const& ds) {
  if (ds.empty()) {
    out << "constexpr std::span<Displacement const> " << name << "{};\n";
    return;
  }
  out << "constexpr Displacement " << name << "[] = {";
  for (std::size_t i = 0; i < ds.size(); ++i) out << (i ? ", " : "") << "{" << ds[i].d1 << ", " << ds[i].d2 << "}";
  out << "};\n";
}

std::string generate(std::vector<File> const& files, Layout const& file_layout,
                     std::vector<std::string> const& common_sources, std::vector<std::string> const& pages,
                     Layout const& page_layout) {
  std::ostringstream out;
  out << "// Generated by embed_assets from the start page's files. Do not edit.\n"
         "#include \"config/start_page_assets.h\"\n\n"
         "namespace varnel::config::generated {\n"
         "namespace {\n\n";

  std::vector<std::size_t> by_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) by_slot[file_layout.slot_of[i]] = i;

  for (std::size_t slot = 0; slot < files.size(); ++slot) {
    File const& f = files[by_slot[slot]];
    out << "// " << f.path << ": " << f.content.size() << " bytes, " << f.stored.size() << " stored.\n";
    out << "constexpr std::uint8_t stored_" << slot << "[] = {";
    for (std::size_t i = 0; i < f.stored.size(); ++i) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02x", unsigned{f.stored[i]});
      out << (i % 16 == 0 ? "\n    " : " ") << byte << (i + 1 < f.stored.size() ? "," : "");
    }
    out << "};\n";
  }
  out << "\n";
  write_displacements(out, "file_displacements", file_layout.displacements);
  if (files.empty()) {
    out << "constexpr std::span<AssetEntry const> file_slots{};\n";
  } else {
    out << "constexpr AssetEntry file_slots[] = {\n";
    for (std::size_t slot = 0; slot < files.size(); ++slot)
      out << "    {" << string_literal(files[by_slot[slot]].path) << ", stored_" << slot << "},\n";
    out << "};\n";
  }
  if (common_sources.empty()) {
    out << "constexpr std::span<shell::CspHashSource const> common_sources{};\n";
  } else {
    out << "constexpr shell::CspHashSource common_sources[] = {\n";
    for (auto const& s : common_sources) out << "    {shell::CspHashKind::script, " << string_literal(s) << "},\n";
    out << "};\n";
  }
  write_displacements(out, "page_displacements", page_layout.displacements);
  if (pages.empty()) {
    out << "constexpr std::span<PageHashEntry const> page_slots{};\n";
  } else {
    std::vector<std::size_t> page_by_slot(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) page_by_slot[page_layout.slot_of[i]] = i;
    out << "constexpr PageHashEntry page_slots[] = {\n";
    for (std::size_t slot = 0; slot < pages.size(); ++slot)
      out << "    {" << string_literal(pages[page_by_slot[slot]]) << ", {}},\n";
    out << "};\n";
  }
  out << "\n}  // namespace\n\n"
      << "constexpr FileTable file_table{file_displacements, file_slots, " << hex64(file_layout.hash_key) << "};\n"
      << "constexpr std::span<shell::CspHashSource const> common_hashes{common_sources};\n"
      << "constexpr PageHashTable page_hashes{page_displacements, page_slots, " << hex64(page_layout.hash_key)
      << "};\n\n"
      << "// Every path is found in its own slot.\n";
  for (std::size_t slot = 0; slot < files.size(); ++slot)
    out << "static_assert(lookup(file_table, " << string_literal(files[by_slot[slot]].path)
        << ") == &file_slots[" << slot << "]);\n";
  for (std::size_t i = 0; i < pages.size(); ++i)
    out << "static_assert(lookup(page_hashes, " << string_literal(pages[i]) << ") == &page_slots["
        << page_layout.slot_of[i] << "]);\n";
  out << "\n}  // namespace varnel::config::generated\n";
  return out.str();
}

void usage() {
  fail("usage: embed_assets --output <file.cpp> --dir <folder> [--script-hash <name>]... [--page <name>]... "
       "<name>...");
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, dir;
  std::vector<std::string> names, script_hash_names, page_names;
  for (int i = 1; i < argc; ++i) {
    std::string_view const arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--output") output = value();
    else if (arg == "--dir") dir = value();
    else if (arg == "--script-hash") script_hash_names.push_back(value());
    else if (arg == "--page") page_names.push_back(value());
    else if (arg.starts_with("--")) usage();
    else names.emplace_back(arg);
  }
  if (output.empty() || dir.empty()) usage();

  std::vector<File> files;
  std::vector<std::string> keys;
  for (auto const& name : names) {
    if (!valid_name(name)) fail("not a plain relative file name: " + name);
    std::string path = "/" + name;
    if (std::find(keys.begin(), keys.end(), path) != keys.end()) fail("named twice: " + name);
    File f{name, path, read_file(dir + "/" + name), {}};
    f.stored = compress(f.content, name);
    check_stream(f);
    keys.push_back(f.path);
    files.push_back(std::move(f));
  }
  auto file_named = [&](std::string const& name) -> File const& {
    for (auto const& f : files)
      if (f.name == name) return f;
    fail(name + " is not among the embedded files");
  };

  std::vector<std::string> common_sources;
  for (auto const& name : script_hash_names) common_sources.push_back(sha256_source(file_named(name).content));
  std::vector<std::string> page_keys;
  for (auto const& name : page_names) page_keys.push_back(file_named(name).path);

  Layout const file_layout = find_layout(keys, std::nullopt);
  Layout const page_layout = find_layout(page_keys, file_layout.hash_key);

  std::string const source = generate(files, file_layout, common_sources, page_keys, page_layout);
  std::ofstream out{output, std::ios::binary | std::ios::trunc};
  out << source;
  out.close();
  if (!out) fail("cannot write " + output);
  return 0;
}
