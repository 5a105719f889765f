/*
 * Tests the start page's embedded files on two levels. The first is the perfect-hash lookup that
 * places paths in table slots under a key. The second is the record start_page_assets() builds,
 * which stores each file as a brotli stream and finds it by exact path. Decoded files are compared
 * byte for byte with the copies in VARNEL_START_PAGE_DIR, and the stream headers and the script's
 * CSP hash are checked. Tables with damaged streams are assembled by hand to show that find_file
 * hands out no partial file.
 */
#include "config/start_page_assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "config/perfect_hash.h"

// VARNEL_START_PAGE_DIR: the folder of the start-page files exactly as the
// build embedded them. VARNEL_START_PAGE_ORIGIN: the origin text they spell.

namespace varnel::config {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file in binary. EXPECT rather than ASSERT because the function returns a value;
// a missing file fails the test and yields empty bytes, so later comparisons fail too.
Bytes embedded_file(std::string_view name) {
  std::ifstream in{std::string{VARNEL_START_PAGE_DIR} + "/" + std::string{name}, std::ios::binary};
  EXPECT_TRUE(in) << name;
  return Bytes{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

std::string as_text(Bytes const& b) { return std::string{b.begin(), b.end()}; }

// The four files the build embeds; their order here does not matter.
constexpr std::array<std::string_view, 4> kFiles{"index.html", "logo.svg", "start.css", "start.js"};

// --- Perfect hash -------------------------------------------------------

// Placements under a fixed key: these pin SipHash-1-3-128 (reference 128-bit
// variant, k0 = 0), the length-prefixed message and the slot arithmetic.
TEST(PerfectHash, KnownKeyPlacesPathsInTheirSlots) {
  // With the key and pairs fixed, each path's pair index and slot below are fixed as well.
  constexpr std::uint64_t key = 0xe207de9eb6020399ULL;
  constexpr std::array<Displacement, 2> pairs{{{1, 0}, {0, 0}}};
  struct Row {
    std::string_view path;
    std::size_t g;
    std::size_t slot;
  };
  for (Row const& row : {Row{"/index.html", 0, 0}, Row{"/logo.svg", 0, 1}, Row{"/start.css", 1, 2},
                         Row{"/start.js", 0, 3}}) {
    SCOPED_TRACE(row.path);
    SipHash128 const h = key_hash(key, row.path);
    // The hash picks one of the two pairs, and that pair maps the hash into one of four slots;
    // "/start.css" is the one row sent to the second pair.
    std::size_t const g = displacement_index(h, pairs.size());
    EXPECT_EQ(g, row.g);
    EXPECT_EQ(displaced_slot(h, pairs[g], 4), row.slot);
  }
  // With one pair and one slot, any path must land in pair 0 and slot 0, which checks both ranges
  // at their smallest.
  Displacement const single{0, 0};
  SipHash128 const h = key_hash(key, "/index.html");
  EXPECT_EQ(displacement_index(h, 1), 0U);
  EXPECT_EQ(displaced_slot(h, single, 1), 0U);
}

TEST(PerfectHash, KeyHashIsSipHashOfLengthPrefixedPath) {
  std::string_view const path = "/start.js";
  // The message is the length of "/start.js", 9, in eight bytes least significant first, then the
  // path bytes; the key 42 goes in the second key word, with the first set to 0.
  std::vector<std::uint8_t> message{9, 0, 0, 0, 0, 0, 0, 0};
  message.insert(message.end(), path.begin(), path.end());
  EXPECT_EQ(key_hash(42, path), siphash13_128(0, 42, message));
  // A different key must move the hash, or the table would ignore its key.
  EXPECT_NE(key_hash(42, path), key_hash(43, path));
}

// A table of our own, laid out under the known key, answers exact paths only.
TEST(PerfectHash, LookupAnswersExactPathsOnly) {
  // Static, so the constexpr table can refer to these arrays and lookup's pointers compare against
  // fixed addresses.
  static constexpr std::array<Displacement, 2> pairs{{{1, 0}, {0, 0}}};
  static constexpr std::array<AssetEntry, 4> slots{
      {{"/index.html", {}}, {"/logo.svg", {}}, {"/start.css", {}}, {"/start.js", {}}}};
  // The paths sit in the slots the known-key test above places them in, so each lookup reaches its
  // own entry.
  constexpr FileTable table{pairs, slots, 0xe207de9eb6020399ULL};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(slots[i].path);
    EXPECT_EQ(lookup(table, slots[i].path), &slots[i]);
  }
  using namespace std::string_view_literals;
  // Near-misses land in some slot too, so lookup must compare the whole path: a missing slash,
  // other case, a trailing slash, a prefix, empty, root, an embedded NUL and an added suffix.
  for (std::string_view miss : {"index.html"sv, "/INDEX.HTML"sv, "/index.html/"sv, "/index"sv, ""sv, "/"sv,
                                "/index.html\0"sv, "/start.js.map"sv}) {
    SCOPED_TRACE(miss);
    EXPECT_EQ(lookup(table, miss), nullptr);
  }
  // A table without displacement pairs holds nothing.
  EXPECT_EQ(lookup(FileTable{{}, slots, 0xe207de9eb6020399ULL}, "/index.html"), nullptr);
}

// --- The built record ----------------------------------------------------

TEST(StartPageAssets, FindFileReturnsEachFileAsEmbedded) {
  StartPageAssets const assets = start_page_assets();
  for (std::string_view name : kFiles) {
    SCOPED_TRACE(name);
    // find_file answers with the decoded content, which must equal the embedded file.
    auto const found = assets.find_file("/" + std::string{name});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, embedded_file(name));
  }
  // Pins one decoded size exactly, beyond the comparison with the file on disk.
  EXPECT_EQ(assets.find_file("/logo.svg")->size(), 536U);
}

TEST(StartPageAssets, FindFileAnswersExactPathsOnly) {
  StartPageAssets const assets = start_page_assets();
  struct Row {
    char const* name;
    std::string_view path;
  };
  for (Row const& row : {Row{"no leading slash", "index.html"}, Row{"upper case", "/INDEX.HTML"},
                         Row{"mixed case", "/Index.html"}, Row{"trailing slash", "/index.html/"},
                         Row{"empty", ""}, Row{"root", "/"}, Row{"no extension", "/index"},
                         Row{"double slash", "//index.html"}, Row{"unknown", "/favicon.ico"},
                         Row{"trailing NUL", std::string_view{"/start.js\0", 10}}}) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(assets.find_file(row.path).has_value());
  }
}

TEST(StartPageAssets, EachFileYieldsStoredStreamsInSlotOrder) {
  StartPageAssets const assets = start_page_assets();
  ASSERT_EQ(assets.file_count(), 4U);
  std::vector<std::string_view> paths;
  std::size_t slot = 0;
  // each_file visits the slots in order and passes each one's stored, still-compressed bytes.
  assets.each_file([&](std::string_view path, std::span<std::uint8_t const> stored) {
    SCOPED_TRACE(path);
    ASSERT_LT(slot, assets.file_table.slots.size());
    EXPECT_EQ(path, assets.file_table.slots[slot].path);
    EXPECT_EQ(stored.data(), assets.file_table.slots[slot].stored.data());  // borrowed, not copied
    EXPECT_EQ(stored.size(), assets.file_table.slots[slot].stored.size());
    auto const decoded = decode_brotli(stored);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, embedded_file(path.substr(1)));
    // Stored bytes shorter than the decoded ones show that the callback got the compressed stream.
    EXPECT_LT(stored.size(), decoded->size());  // the stored bytes, not the content
    paths.push_back(path);
    ++slot;
  });
  // Sorted, so the set of paths is compared apart from slot order.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string_view>{"/index.html", "/logo.svg", "/start.css", "/start.js"}));
}

// Each stream is one meta-block that is also the last: first byte 0x1B
// (WBITS 22, ISLAST 1, ISLASTEMPTY 0, MNIBBLES 4), then MLEN - 1 in 16 bits,
// and MLEN is the whole file.
TEST(StartPageAssets, StreamsAreSingleLastMetaBlocksOfWindow22) {
  StartPageAssets const assets = start_page_assets();
  for (AssetEntry const& entry : assets.file_table.slots) {
    SCOPED_TRACE(entry.path);
    // Three bytes hold the header byte and the 16-bit length.
    ASSERT_GE(entry.stored.size(), 3U);
    EXPECT_EQ(entry.stored[0], 0x1B);
    // Little-endian MLEN - 1: bytes 0x17 and 0x02 give 0x0217 = 535, so MLEN is 536.
    std::size_t const mlen = (std::size_t{entry.stored[1]} | (std::size_t{entry.stored[2]} << 8)) + 1;
    EXPECT_EQ(mlen, embedded_file(entry.path.substr(1)).size());
  }
}

TEST(StartPageAssets, PageCspHashesAreTheScriptHashForEveryPath) {
  StartPageAssets const assets = start_page_assets();
  using namespace std::string_view_literals;
  for (std::string_view path : {"/index.html"sv, "/start.js"sv, "/other.html"sv, ""sv, "index.html"sv}) {
    SCOPED_TRACE(path);
    // Every path, even an unknown or empty one, gets the single common script hash and no page
    // hashes.
    shell::CspHashes const hashes = assets.page_csp_hashes(path);
    ASSERT_EQ(hashes.size(), 1U);
    ASSERT_EQ(hashes.common.size(), 1U);
    EXPECT_TRUE(hashes.page.empty());
    EXPECT_EQ(hashes.common[0].kind, shell::CspHashKind::script);
    // Same data pointer: the hash text is the record's own, not a copy.
    EXPECT_EQ(hashes.common[0].source.data(), assets.common_hashes[0].source.data());
  }
}

// The policy lets the page run only the script whose digest it carries.
TEST(StartPageAssets, ScriptHashIsSha256OfEmbeddedStartJs) {
  StartPageAssets const assets = start_page_assets();
  auto const script = assets.find_file("/start.js");
  ASSERT_TRUE(script.has_value());
  unsigned char digest[32];
  unsigned int digest_len = 0;
  // The hash is of the decoded script, not of its stored stream.
  ASSERT_EQ(EVP_Digest(script->data(), script->size(), digest, &digest_len, EVP_sha256(), nullptr), 1);
  ASSERT_EQ(digest_len, 32U);
  // 32 bytes encode to 44 characters, plus the NUL that EVP_EncodeBlock writes.
  unsigned char b64[45];
  int const n = EVP_EncodeBlock(b64, digest, 32);
  std::string const expected =
      "'sha256-" + std::string(reinterpret_cast<char const*>(b64), static_cast<std::size_t>(n)) + "'";
  ASSERT_EQ(assets.common_hashes.size(), 1U);
  EXPECT_EQ(assets.common_hashes[0].source, expected);
  // "'sha256-" is 8 characters, the padded base64 text 44 and the closing quote 1, which makes 53.
  EXPECT_EQ(expected.size(), 53U);
}

TEST(StartPageAssets, StartJsSpellsTheConfiguredOriginTwice) {
  std::string const script = as_text(embedded_file("start.js"));
  std::string const origin = VARNEL_START_PAGE_ORIGIN;
  std::size_t count = 0;
  // Searching again from one past each match also counts overlapping occurrences.
  for (auto at = script.find(origin); at != std::string::npos; at = script.find(origin, at + 1)) ++count;
  EXPECT_EQ(count, 2U);
  // One spelling sits inside the visible "Varnel(…/app)" text and the other as a quoted literal.
  EXPECT_NE(script.find("Varnel(" + origin + "/app)"), std::string::npos);
  EXPECT_NE(script.find('"' + origin + '"'), std::string::npos);
}

// A damaged table entry must not hand out part of a file.
TEST(StartPageAssets, TruncatedOrPaddedStreamIsAbsent) {
  StartPageAssets const built = start_page_assets();
  // A copy, so one entry can be replaced without touching the built table.
  std::array<AssetEntry, 4> slots{};
  ASSERT_EQ(built.file_table.slots.size(), slots.size());
  std::copy(built.file_table.slots.begin(), built.file_table.slots.end(), slots.begin());
  std::size_t const victim = 0;
  std::string_view const path = slots[victim].path;
  std::span<std::uint8_t const> const whole = built.file_table.slots[victim].stored;
  Bytes padded{whole.begin(), whole.end()};
  // The whole stream followed by one extra zero byte.
  padded.push_back(0);

  struct Row {
    char const* name;
    std::span<std::uint8_t const> stored;
  };
  for (Row const& row : {Row{"empty", whole.first(0)}, Row{"first byte only", whole.first(1)},
                         Row{"half", whole.first(whole.size() / 2)},
                         Row{"last byte missing", whole.first(whole.size() - 1)},
                         Row{"byte after the stream", padded}}) {
    SCOPED_TRACE(row.name);
    slots[victim].stored = row.stored;
    // The built displacements and key are kept, so the path still lands in the victim's slot and
    // only its stored bytes differ.
    StartPageAssets const damaged{FileTable{built.file_table.displacements, slots, built.file_table.hash_key},
                                  built.common_hashes, built.page_hashes};
    EXPECT_FALSE(damaged.find_file(path).has_value());
    // The decoder itself must reject each cut or padded stream, not just the table.
    EXPECT_FALSE(decode_brotli(row.stored).has_value());
  }
  // The intact stream still decodes through the same table.
  slots[victim].stored = whole;
  // Control case: the same hand-built table with the intact stream must still find the file.
  StartPageAssets const intact{FileTable{built.file_table.displacements, slots, built.file_table.hash_key},
                               built.common_hashes, built.page_hashes};
  EXPECT_TRUE(intact.find_file(path).has_value());
}

}  // namespace
}  // namespace varnel::config
