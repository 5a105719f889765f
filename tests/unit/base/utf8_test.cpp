#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace varnel::utf8 {
namespace {

struct DecodeRow {
  char const* name;
  std::string_view bytes;
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Each row decodes at offset 0. Ill-formed rows give the number of bytes one
// U+FFFD stands for: the decoder keeps the byte that cannot continue a
// sequence for the next one.
TEST(Utf8, DecodesOneStep) {
  DecodeRow const rows[] = {
      {"ascii", "a", U'a', 1, true},
      {"nul", std::string_view("\0", 1), 0, 1, true},
      {"two bytes", "\xC3\xA9", U'\u00E9', 2, true},
      {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3, true},
      {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"highest scalar value", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
      {"only the first sequence", "\xC3\xA9x", U'\u00E9', 2, true},
      {"lone continuation byte", "\x80", REPLACEMENT_CHARACTER, 1, false},
      {"overlong two-byte lead C0", "\xC0\xAF", REPLACEMENT_CHARACTER, 1, false},
      {"lead above F4", "\xF5\x80\x80\x80", REPLACEMENT_CHARACTER, 1, false},
      {"overlong three bytes", "\xE0\x80\x80", REPLACEMENT_CHARACTER, 1, false},
      {"surrogate", "\xED\xA0\x80", REPLACEMENT_CHARACTER, 1, false},
      {"overlong four bytes", "\xF0\x80\x80\x80", REPLACEMENT_CHARACTER, 1, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", REPLACEMENT_CHARACTER, 1, false},
      {"cut by ascii", "\xE2\x82" "A", REPLACEMENT_CHARACTER, 2, false},
      {"cut by a new lead", "\xF0\x9F\x98\xF0", REPLACEMENT_CHARACTER, 3, false},
      {"truncated at the end", "\xF0\x9F\x98", REPLACEMENT_CHARACTER, 3, false},
      {"lead alone at the end", "\xE2", REPLACEMENT_CHARACTER, 1, false},
  };
  for (DecodeRow const& row : rows) {
    SCOPED_TRACE(row.name);
    Decoded const step = decode(row.bytes, 0);
    EXPECT_EQ(step.code_point, row.code_point);
    EXPECT_EQ(step.length, row.length);
    EXPECT_EQ(step.valid, row.valid);
  }
}

TEST(Utf8, DecodesFromAnOffset) {
  std::string_view const text = "a\xE2\x82\xAC";
  Decoded const step = decode(text, 1);
  EXPECT_EQ(step.code_point, U'\u20AC');
  EXPECT_EQ(step.length, 3U);
}

TEST(Utf8, ValidityLooksAtEveryByte) {
  EXPECT_TRUE(is_valid(""));
  EXPECT_TRUE(is_valid("plain ascii"));
  EXPECT_TRUE(is_valid("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid("plain then \xC3"));
  EXPECT_FALSE(is_valid("\xED\xBF\xBF after"));
}

TEST(Utf8, EncodingRoundTripsAtEachLengthBoundary) {
  for (char32_t const c : {U'\u0000', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000',
                           U'\U0010FFFF'}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    std::string bytes;
    append(bytes, c);
    Decoded const step = decode(bytes, 0);
    EXPECT_TRUE(step.valid);
    EXPECT_EQ(step.code_point, c);
    EXPECT_EQ(step.length, bytes.size());
  }
  std::string replacement;
  append(replacement, REPLACEMENT_CHARACTER);
  EXPECT_EQ(replacement, REPLACEMENT_CHARACTER_BYTES);
}

}  // namespace
}  // namespace varnel::utf8
