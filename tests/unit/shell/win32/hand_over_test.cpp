/*
 * Checks how a launch, with its arguments and working directory, is packed into bytes for another
 * instance and read back, and the names instances derive from one identifier. Each field is a
 * four-byte little-endian length and then its bytes. Decoding must use up every byte and refuses
 * text that is not valid UTF-8. HAND_OVER_MAX_BYTES caps both directions.
 */
#include "shell/win32/hand_over.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel::shell::win32 {
namespace {

using namespace std::string_literals;

// The identifier gets "-sim", "-sic" and "-siw" appended for the mutex, window class and window
// title.
TEST(HandOver, NamesFollowTheIdentifier) {
  auto const names = instance_names("app.varnel.desktop");
  EXPECT_EQ(names.mutex, "app.varnel.desktop-sim");
  EXPECT_EQ(names.window_class, "app.varnel.desktop-sic");
  EXPECT_EQ(names.window_title, "app.varnel.desktop-siw");
}

// The bytes are a contract between two processes, possibly of two builds:
// little-endian counts, the working directory first.
TEST(HandOver, EncodesCountedFieldsWorkingDirectoryFirst) {
  auto const bytes = encode_hand_over({.arguments = {"a.exe", "xy"}, .working_directory = "C:\\"});
  ASSERT_TRUE(bytes.has_value());
  // "C:\" is 3 bytes, so its count is 03 00 00 00; then come "a.exe" with count 5 and "xy" with
  // count 2.
  EXPECT_EQ(*bytes, "\x03\0\0\0C:\\"s "\x05\0\0\0a.exe"s "\x02\0\0\0xy"s);
  auto const long_field = encode_hand_over({.arguments = {}, .working_directory = std::string(0x0102, 'd')});
  ASSERT_TRUE(long_field.has_value());
  // 0x0102 is 258 bytes, written low byte first as 02 01 00 00.
  EXPECT_EQ(long_field->substr(0, 4), "\x02\x01\0\0"s);
}

TEST(HandOver, RoundTrips) {
  struct Row {
    char const* name;
    Launch launch;
  };
  // The s-suffixed strings keep their NULs, which shows that fields are counted, not terminated.
  Row const rows[] = {
      {"program only", {{"C:\\Program Files\\Varnel\\varnel.exe"}, "C:\\Users\\me"}},
      {"spaces and non-ASCII",
       {{"varnel.exe", "with space", "ünïcødé 日本語", "--flag=a b", "😀"}, "D:\\dir with space\\ü"}},
      {"empty texts", {{"", "", "x"}, ""}},
      {"no arguments at all", {{}, "C:\\"}},
      {"embedded NUL", {{"a\0b"s}, "c\0"s}},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    auto const bytes = encode_hand_over(row.launch);
    ASSERT_TRUE(bytes.has_value());
    auto const back = decode_hand_over(*bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, row.launch);
  }
}

TEST(HandOver, MalformedBytesAreRefused) {
  std::string const valid = *encode_hand_over({{"a.exe", "b"}, "C:\\"});
  struct Row {
    char const* name;
    std::string bytes;
  };
  Row const rows[] = {
      {"nothing", ""},
      {"cut-off count", "\x01\0\0"s},
      {"count past the end", "\x05\0\0\0abcd"s},
      {"count far past the end", "\xFF\xFF\xFF\xFF" "abcd"s},
      {"valid then a cut-off count", valid + "\x01\0"s},
      {"valid then a stray byte", valid + "x"},
      {"valid with its last byte cut", valid.substr(0, valid.size() - 1)},
      {"not UTF-8", "\x02\0\0\0\xC3\x28"s},
      {"a surrogate in UTF-8", "\x03\0\0\0\xED\xA0\x80"s},
      {"larger than taken", "\x00\x00\x10\x00"s + std::string(HAND_OVER_MAX_BYTES, 'a')},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(decode_hand_over(row.bytes).has_value());
  }
}

TEST(HandOver, OversizedLaunchIsNotEncoded) {
  Launch const launch{{"a.exe", std::string(HAND_OVER_MAX_BYTES, 'a')}, "C:\\"};
  EXPECT_FALSE(encode_hand_over(launch).has_value());
  // One argument 8 bytes short and an empty directory encode to 4 + 0 + 4 + (HAND_OVER_MAX_BYTES -
  // 8), exactly the limit, so the limit is inclusive.
  Launch const fits{{std::string(HAND_OVER_MAX_BYTES - 8, 'a')}, ""};
  EXPECT_TRUE(encode_hand_over(fits).has_value());
}

}  // namespace
}  // namespace varnel::shell::win32
