// The executable's Windows resources (icons/varnel.rc.in as the build fills it
// in with the program's name, authors and version), compiled at build time
// by the MinGW windres into a 32-bit resource file (.res) and read back here:
// the four resource types under English (United States), the icon images and
// their group, the version record and the manifest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "config/semver.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::uint32_t le16(Bytes const& b, std::size_t at) { return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t le32(Bytes const& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Reads a NUL-terminated UTF-16LE string of ASCII characters at `at`; moves
// `at` past the terminator. Returns nullopt if the terminator is missing.
std::optional<std::string> read_utf16(Bytes const& b, std::size_t& at, std::size_t end) {
  std::string text;
  for (; at + 2 <= end; at += 2) {
    std::uint32_t const unit = le16(b, at);
    if (unit == 0) {
      at += 2;
      return text;
    }
    text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return std::nullopt;
}

struct Resource {
  std::uint32_t type = 0, id = 0, language = 0;
  std::uint32_t data_version = 0, version = 0, characteristics = 0;
  Bytes data;
};

// Reads a 32-bit resource file: RESOURCEHEADER + data entries, each starting on
// a DWORD boundary, after the leading empty entry that marks the format. Every
// type and name must be numeric (0xFFFF + ordinal). Fails the test (and
// returns nullopt) on a malformed file.
std::optional<std::vector<Resource>> parse_res(Bytes const& res) {
  static constexpr std::uint8_t marker[32] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
  if (res.size() < 32 || !std::equal(marker, marker + 32, res.begin())) {
    ADD_FAILURE() << "no 32-bit resource file marker";
    return std::nullopt;
  }
  std::vector<Resource> resources;
  for (std::size_t at = 32; at < res.size();) {
    if (res.size() - at < 32) {
      ADD_FAILURE() << "truncated header at " << at;
      return std::nullopt;
    }
    std::uint32_t const data_size = le32(res, at);
    std::uint32_t const header_size = le32(res, at + 4);
    if (header_size != 32 || le16(res, at + 8) != 0xFFFF || le16(res, at + 12) != 0xFFFF) {
      ADD_FAILURE() << "named or malformed entry at " << at;
      return std::nullopt;
    }
    if (res.size() - at - header_size < data_size) {
      ADD_FAILURE() << "data overruns the file at " << at;
      return std::nullopt;
    }
    Resource r;
    r.type = le16(res, at + 10);
    r.id = le16(res, at + 14);
    r.data_version = le32(res, at + 16);
    r.language = le16(res, at + 22);
    r.version = le32(res, at + 24);
    r.characteristics = le32(res, at + 28);
    auto const data = res.begin() + static_cast<long>(at + header_size);
    r.data.assign(data, data + data_size);
    resources.push_back(std::move(r));
    at = align4(at + header_size + data_size);
  }
  return resources;
}

std::vector<Resource> const& resources() {
  static std::vector<Resource> const all = [] {
    Bytes const res = read_bytes(VARNEL_RES_FILE);
    EXPECT_FALSE(res.empty()) << VARNEL_RES_FILE;
    return parse_res(res).value_or(std::vector<Resource>{});
  }();
  return all;
}

Resource const* find(std::uint32_t type, std::uint32_t id) {
  for (Resource const& r : resources()) {
    if (r.type == type && r.id == id) return &r;
  }
  return nullptr;
}

// The PNG images of icons/icon.ico, in the file's order.
std::vector<Bytes> ico_images() {
  Bytes const ico = read_bytes(VARNEL_ICONS_DIR "/icon.ico");
  std::vector<Bytes> images;
  if (ico.size() < 6) return images;
  for (std::size_t i = 0; i < le16(ico, 4) && 6 + i * 16 + 16 <= ico.size(); ++i) {
    std::uint32_t const size = le32(ico, 6 + i * 16 + 8);
    std::uint32_t const offset = le32(ico, 6 + i * 16 + 12);
    if (std::size_t{offset} + size > ico.size()) break;
    images.emplace_back(ico.begin() + offset, ico.begin() + offset + size);
  }
  return images;
}

constexpr std::uint32_t icon_sizes[] = {16, 24, 32, 48, 64, 256};

TEST(Resources, FourNumericTypesAllUnderEnglishUnitedStates) {
  std::vector<Bytes> const images = ico_images();
  ASSERT_EQ(images.size(), 6u);
  struct Row {
    char const* name;
    std::uint32_t type, id;
    std::size_t size;
  };
  Row const rows[] = {
      {"icon image 1", 3, 1, images[0].size()},
      {"icon image 2", 3, 2, images[1].size()},
      {"icon image 3", 3, 3, images[2].size()},
      {"icon image 4", 3, 4, images[3].size()},
      {"icon image 5", 3, 5, images[4].size()},
      {"icon image 6", 3, 6, images[5].size()},
      {"icon group", 14, 32512, 90},
      // VS_VERSIONINFO with its five strings and one translation.
      {"version record", 16, 1, 464},
      {"manifest", 24, 1, 334},
  };
  ASSERT_EQ(resources().size(), std::size(rows));
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    Resource const* r = find(row.type, row.id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->data.size(), row.size);
    EXPECT_EQ(r->language, 0x0409u);
    EXPECT_EQ(r->data_version, 0u);
    EXPECT_EQ(r->version, 0u);
    EXPECT_EQ(r->characteristics, 0u);
  }
}

TEST(Resources, IconImagesAreTheIcoPngsInAscendingSize) {
  std::vector<Bytes> const images = ico_images();
  ASSERT_EQ(images.size(), 6u);
  for (std::uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("image " + std::to_string(i + 1));
    Resource const* r = find(3, i + 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->data, images[i]);
    // A whole PNG file (no bitmap header), its IHDR width and height the row's size.
    ASSERT_GE(r->data.size(), 24u);
    EXPECT_EQ(Bytes(r->data.begin(), r->data.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    auto const be32 = [&](std::size_t at) {
      return std::uint32_t{r->data[at]} << 24 | std::uint32_t{r->data[at + 1]} << 16 |
             std::uint32_t{r->data[at + 2]} << 8 | std::uint32_t{r->data[at + 3]};
    };
    EXPECT_EQ(be32(16), icon_sizes[i]);
    EXPECT_EQ(be32(20), icon_sizes[i]);
  }
}

TEST(Resources, IconGroupListsTheSixImages) {
  Resource const* group = find(14, 32512);
  ASSERT_NE(group, nullptr);
  Bytes const& g = group->data;
  ASSERT_EQ(g.size(), 6u + 6u * 14u);
  EXPECT_EQ(le16(g, 0), 0u);  // reserved
  EXPECT_EQ(le16(g, 2), 1u);  // type: icon
  ASSERT_EQ(le16(g, 4), 6u);  // count
  for (std::uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    std::size_t const row = 6 + i * 14;
    std::uint32_t const dimension = icon_sizes[i] == 256 ? 0 : icon_sizes[i];
    EXPECT_EQ(g[row], dimension);         // width
    EXPECT_EQ(g[row + 1], dimension);     // height
    EXPECT_EQ(g[row + 2], 0);             // colour count
    EXPECT_EQ(g[row + 3], 0);             // reserved
    EXPECT_EQ(le16(g, row + 4), 1u);      // planes
    EXPECT_EQ(le16(g, row + 6), 32u);     // bit count
    EXPECT_EQ(le16(g, row + 12), i + 1);  // image identifier
    Resource const* image = find(3, i + 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(le32(g, row + 8), image->data.size());  // bytes in the image
  }
}

// One node of a VS_VERSIONINFO tree: wLength, wValueLength, wType, key, value,
// children, each part starting on a 32-bit boundary.
struct VersionNode {
  std::string key;
  std::uint32_t type = 0;  // 0 binary, 1 text
  Bytes value;             // text values hold their UTF-16 units and terminator
  std::vector<VersionNode> children;
};

// Parses the node at `at`; its wLength must fit inside `end`. Fails the test
// (and returns nullopt) on a malformed node.
std::optional<VersionNode> parse_version_node(Bytes const& b, std::size_t at, std::size_t end) {
  if (end - at < 6) {
    ADD_FAILURE() << "truncated node at " << at;
    return std::nullopt;
  }
  std::size_t const length = le16(b, at);
  std::size_t const value_length = le16(b, at + 2);
  VersionNode node;
  node.type = le16(b, at + 4);
  std::size_t const node_end = at + length;
  if (length < 6 || node_end > end || node.type > 1) {
    ADD_FAILURE() << "bad node header at " << at;
    return std::nullopt;
  }
  std::size_t p = at + 6;
  std::optional<std::string> key = read_utf16(b, p, node_end);
  if (!key) {
    ADD_FAILURE() << "unterminated key at " << at;
    return std::nullopt;
  }
  node.key = *key;
  p = align4(p);
  std::size_t const value_bytes = node.type == 1 ? value_length * 2 : value_length;
  if (p + value_bytes > node_end) {
    ADD_FAILURE() << node.key << ": value overruns the node";
    return std::nullopt;
  }
  node.value.assign(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + value_bytes));
  for (p = align4(p + value_bytes); p < node_end;) {
    std::optional<VersionNode> child = parse_version_node(b, p, node_end);
    if (!child) return std::nullopt;
    p = align4(p + le16(b, p));
    node.children.push_back(std::move(*child));
  }
  return node;
}

std::vector<std::string> keys(VersionNode const& node) {
  std::vector<std::string> out;
  for (VersionNode const& child : node.children) out.push_back(child.key);
  return out;
}

TEST(Resources, VersionRecordHoldsFixedPartStringsAndTranslation) {
  Resource const* record = find(16, 1);
  ASSERT_NE(record, nullptr);
  Bytes const& v = record->data;
  ASSERT_GE(v.size(), 6u);
  EXPECT_EQ(le16(v, 0), v.size());  // the root's wLength covers the whole resource
  std::optional<VersionNode> const root = parse_version_node(v, 0, v.size());
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->key, "VS_VERSION_INFO");
  EXPECT_EQ(root->type, 0u);

  // VS_FIXEDFILEINFO: thirteen DWORDs. The file and product versions are the
  // application version with a fourth part 0, 16 bits a part.
  ASSERT_EQ(root->value.size(), 52u);
  auto const app_version = varnel::config::parse_semver(varnel::config::APP_VERSION);
  ASSERT_TRUE(app_version.has_value());
  auto const high = static_cast<std::uint32_t>(app_version->major << 16 | app_version->minor);
  auto const low = static_cast<std::uint32_t>(app_version->patch << 16);
  struct Field {
    char const* name;
    std::size_t offset;
    std::uint32_t value;
  };
  Field const fields[] = {
      {"signature", 0, 0xFEEF04BD},
      {"structure version", 4, 0x00010000},
      {"file version high", 8, high},
      {"file version low", 12, low},
      {"product version high", 16, high},
      {"product version low", 20, low},
      {"flags mask", 24, 0x3F},
      {"flags", 28, 0},
      {"operating system", 32, 0x00040004},
      {"file type", 36, 1},
      {"file subtype", 40, 0},
      {"file date high", 44, 0},
      {"file date low", 48, 0},
  };
  for (Field const& field : fields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(le32(root->value, field.offset), field.value);
  }

  ASSERT_EQ(keys(*root), (std::vector<std::string>{"StringFileInfo", "VarFileInfo"}));
  VersionNode const& string_info = root->children[0];
  ASSERT_EQ(keys(string_info), std::vector<std::string>{"000004b0"});
  VersionNode const& table = string_info.children[0];

  std::string const name(varnel::config::PRODUCT_NAME);
  std::string const version(varnel::config::APP_VERSION);
  std::vector<std::pair<std::string, std::string>> const expected = {
      {"CompanyName", std::string(varnel::config::AUTHORS)},
      {"FileDescription", name},
      {"FileVersion", version},
      {"ProductName", name},
      {"ProductVersion", version},
  };
  ASSERT_EQ(keys(table).size(), expected.size()) << testing::PrintToString(keys(table));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    VersionNode const& string = table.children[i];
    EXPECT_EQ(string.key, expected[i].first);
    EXPECT_EQ(string.type, 1u);
    EXPECT_TRUE(string.children.empty());
    std::size_t at = 0;
    std::optional<std::string> const text = read_utf16(string.value, at, string.value.size());
    EXPECT_EQ(text, expected[i].second);
    EXPECT_EQ(at, string.value.size());  // exactly one terminator, nothing after it
  }

  VersionNode const& var_info = root->children[1];
  ASSERT_EQ(keys(var_info), std::vector<std::string>{"Translation"});
  VersionNode const& translation = var_info.children[0];
  EXPECT_EQ(translation.type, 0u);
  EXPECT_EQ(translation.value, (Bytes{0x00, 0x00, 0xB0, 0x04}));  // language 0, code page 1200
  EXPECT_TRUE(translation.children.empty());
}

TEST(Resources, ManifestIsTheSingleLineFile) {
  Bytes const file = read_bytes(VARNEL_ICONS_DIR "/varnel.manifest");
  Resource const* manifest = find(24, 1);
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->data, file);
  EXPECT_EQ(file.size(), 334u);
  EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; }))
      << "ASCII on one line, no byte-order mark";

  // One blank before the first tag and after the last, two between tags.
  std::string const text(file.begin(), file.end());
  std::vector<std::string> tags, gaps;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t const open = text.find('<', at);
    gaps.push_back(text.substr(at, open - at));
    if (open == std::string::npos) break;
    std::size_t const close = text.find('>', open);
    ASSERT_NE(close, std::string::npos);
    tags.push_back(text.substr(open, close + 1 - open));
    at = close + 1;
  }
  std::vector<std::string> const expected_tags = {
      R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">)",
      "<dependency>",
      "<dependentAssembly>",
      R"(<assemblyIdentity  type="win32"  name="Microsoft.Windows.Common-Controls"  version="6.0.0.0")"
      R"(  processorArchitecture="*"  publicKeyToken="6595b64144ccf1df"  language="*"  />)",
      "</dependentAssembly>",
      "</dependency>",
      "</assembly>",
  };
  EXPECT_EQ(tags, expected_tags);
  std::vector<std::string> expected_gaps(expected_tags.size() + 1, "  ");
  expected_gaps.front() = expected_gaps.back() = " ";
  EXPECT_EQ(gaps, expected_gaps);
}

}  // namespace
