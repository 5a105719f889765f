// Conformance: every case of the web-platform-tests URL data (urltestdata.json,
// toascii.json, percent-encoding.json), read straight from tests/data/wpt.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "url/url.h"

namespace varnel::url {
namespace {

using nlohmann::json;

// Reads the whole file under VARNEL_WPT_DATA_DIR and parses it as JSON. An unopenable file is
// recorded as a non-fatal failure and yields an empty array, so the calling test loops zero times
// and its count check also fails. Malformed JSON throws, which ends that test.
json load(std::string_view file) {
  std::string const path = std::string(VARNEL_WPT_DATA_DIR) + "/" + std::string(file);
  // Binary mode hands the UTF-8 bytes to the parser exactly as stored.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return json::array();
  }
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// toascii.json cases that cannot pass here, each with the reason. A listed
// case must still fail, so the list cannot outlive its reason. (urltestdata.json
// and percent-encoding.json pass in full and have no such list.)
//
// All of them are one cause: ICU 72 (Debian 12's) implements UTS #46 with the
// Unicode 15.0 mapping table, and the test data expects the table of Unicode
// 15.1 or later, which no longer derives from IDNA2008 and so maps or ignores
// code points that 15.0 disallows.
struct Skip {
  // Compared byte for byte with the row's "input" string, so the escapes must spell its exact
  // UTF-8.
  std::string_view input;
  std::string_view reason;
};
constexpr Skip kToAsciiSkipped[] = {
    {"look\xE1\xA0\x8Eout.net", "U+180E: disallowed in UTS #46 15.0, ignored from 15.1"},
    {"look\xE2\x81\xABout.net", "U+206B: disallowed in UTS #46 15.0, ignored from 15.1"},
    {"\xD3\x80.com", "U+04C0: disallowed in UTS #46 15.0, mapped to U+04CF from 15.1"},
    {"\xF0\xAF\xA1\xA8.com", "U+2F868: disallowed in UTS #46 15.0, mapped to U+36FC from 15.1"},
    {"\xE2\x86\x83.com", "U+2183: disallowed in UTS #46 15.0, mapped to U+2184 from 15.1"},
    {"\xE1\xBA\x9E.com", "U+1E9E: mapped to \"ss\" in UTS #46 15.0, to U+00DF from 15.1"},
    {"\xE1\xBA\x9E.foo.com", "U+1E9E: mapped to \"ss\" in UTS #46 15.0, to U+00DF from 15.1"},
};

// Linear scan that returns the reason of the first entry equal to the input. An unlisted input
// gets nullopt and is checked normally.
std::optional<std::string_view> to_ascii_skip_reason(std::string const& input) {
  for (auto const& skip : kToAsciiSkipped) {
    if (skip.input == input) return skip.reason;
  }
  return std::nullopt;
}

// Builds the SCOPED_TRACE label. json(...).dump() quotes the strings and escapes quotes and
// control characters, so input a"b with an empty base shows as input="a\"b" base="".
std::string row_name(std::string const& input, std::string const& base) {
  return "input=" + json(input).dump() + " base=" + json(base).dump();
}

std::string origin_of(Url const& url) { return url_origin(url).serialize(); }

TEST(UrlWpt, UrlTestData) {
  json const cases = load("urltestdata.json");
  int checked = 0;
  for (auto const& row : cases) {
    // Plain-string rows are remarks inside the data file; they are skipped and not counted.
    if (!row.is_object()) continue;  // comments
    std::string const input = row.at("input").get<std::string>();
    // Only the trace label uses this empty string; the null check below decides whether a base is
    // passed at all.
    std::string const base_text = row.at("base").is_null() ? std::string() : row.at("base").get<std::string>();
    SCOPED_TRACE(row_name(input, base_text));
    // Holds the parsed base so its Url stays alive while parse_url reads it through a pointer.
    std::optional<Result<Url, UrlError>> base;
    if (!row.at("base").is_null()) {
      base.emplace(parse_url(base_text));
      // A base that fails to parse makes the row meaningless, so the row is reported and left out
      // of the count.
      if (!base->has_value()) {
        ADD_FAILURE() << "the base must parse";
        continue;
      }
    }
    auto const url = parse_url(input, base ? &base->value() : nullptr);
    // A row without "failure" is expected to parse.
    bool const expect_failure = row.value("failure", false);
    ++checked;
    if (expect_failure) {
      // gtest builds the message only when the expectation fails, so href() is reached only when
      // url holds a value.
      EXPECT_FALSE(url.has_value()) << "parsed to " << url->href();
      continue;
    }
    if (!url.has_value()) {
      ADD_FAILURE() << "failed: " << describe(url.error());
      continue;
    }
    EXPECT_EQ(url->href(), row.at("href").get<std::string>());
    EXPECT_EQ(url->protocol(), row.at("protocol").get<std::string>());
    EXPECT_EQ(url->username(), row.at("username").get<std::string>());
    EXPECT_EQ(url->password(), row.at("password").get<std::string>());
    EXPECT_EQ(url->host_string(), row.at("host").get<std::string>());
    EXPECT_EQ(url->hostname(), row.at("hostname").get<std::string>());
    EXPECT_EQ(url->port_string(), row.at("port").get<std::string>());
    EXPECT_EQ(url->pathname(), row.at("pathname").get<std::string>());
    EXPECT_EQ(url->search(), row.at("search").get<std::string>());
    EXPECT_EQ(url->hash(), row.at("hash").get<std::string>());
    // "origin" and "searchParams" appear only in some rows and are checked only when present.
    if (row.contains("origin")) {
      EXPECT_EQ(origin_of(*url), row.at("origin").get<std::string>());
    }
    if (row.contains("searchParams")) {
      // A missing query counts as empty; its pairs are then reserialised as a form and compared.
      auto const pairs = read_query(url->query().value_or(""));
      EXPECT_EQ(serialize_form(pairs), row.at("searchParams").get<std::string>());
    }
    // The serialisation parses back to itself.
    auto const reparsed = parse_url(url->href());
    // The reparse uses no base, so the href must stand as an absolute URL on its own.
    EXPECT_TRUE(reparsed.has_value() && reparsed->href() == url->href()) << "the href does not parse back to itself";
  }
  std::printf("urltestdata.json: %d cases checked\n", checked);
  // The threshold keeps a truncated or missing data file from passing with few or no rows.
  EXPECT_GT(checked, 800);
}

// https://github.com/web-platform-tests/wpt/blob/master/url/toascii.window.js:
// the host of "https://" + input + "/x".
TEST(UrlWpt, ToAscii) {
  json const cases = load("toascii.json");
  int checked = 0;
  int skipped = 0;
  for (auto const& row : cases) {
    if (!row.is_object()) continue;
    std::string const input = row.at("input").get<std::string>();
    SCOPED_TRACE(row_name(input, ""));
    auto const url = parse_url("https://" + input + "/x");
    // The URL is parsed before the skip check so a listed case can still be tested for failure.
    if (auto const reason = to_ascii_skip_reason(input)) {
      ++skipped;
      // %.*s with an explicit size, because a string_view need not end in a null byte.
      std::printf("toascii.json: skipped %s: %.*s\n", json(input).dump().c_str(), static_cast<int>(reason->size()),
                  reason->data());
      // Applies the same pass rule as the normal path: a null output needs a failed parse,
      // otherwise the hostname must equal the output.
      bool const passes = row.at("output").is_null()
                              ? !url.has_value()
                              : url.has_value() && url->hostname() == row.at("output").get<std::string>();
      EXPECT_FALSE(passes) << "passes now: remove it from kToAsciiSkipped";
      continue;
    }
    ++checked;
    if (row.at("output").is_null()) {
      // A null output means the host is rejected, so the whole URL must fail to parse.
      EXPECT_FALSE(url.has_value()) << "parsed to " << url->href();
      continue;
    }
    std::string const output = row.at("output").get<std::string>();
    if (!url.has_value()) {
      ADD_FAILURE() << "failed: " << describe(url.error());
      continue;
    }
    EXPECT_EQ(url->host_string(), output);
    // With no port, host_string and hostname should both equal the output.
    EXPECT_EQ(url->hostname(), output);
    EXPECT_EQ(url->pathname(), "/x");
    EXPECT_EQ(url->href(), "https://" + output + "/x");
  }
  std::printf("toascii.json: %d cases checked, %d skipped\n", checked, skipped);
  EXPECT_GE(checked, 80);
}

// https://github.com/web-platform-tests/wpt/blob/master/url/percent-encoding.window.js,
// the UTF-8 column: query and fragment of a URL holding the input.
TEST(UrlWpt, PercentEncoding) {
  json const cases = load("percent-encoding.json");
  int checked = 0;
  for (auto const& row : cases) {
    // Rows without a utf-8 column are skipped and not counted.
    if (!row.is_object() || !row.at("output").contains("utf-8")) continue;
    std::string const input = row.at("input").get<std::string>();
    std::string const output = row.at("output").at("utf-8").get<std::string>();
    SCOPED_TRACE(row_name(input, ""));
    ++checked;
    // The same input goes into the query and the fragment, so an output X expects search "?X" and
    // hash "#X". The host takes no part in the check.
    auto const url = parse_url("https://doesnotmatter.invalid/?" + input + "#" + input);
    if (!url.has_value()) {
      ADD_FAILURE() << "failed: " << describe(url.error());
      continue;
    }
    EXPECT_EQ(url->search(), "?" + output);
    EXPECT_EQ(url->hash(), "#" + output);
  }
  std::printf("percent-encoding.json: %d cases checked\n", checked);
  // Requires at least four rows, so an empty or unreadable file fails.
  EXPECT_GT(checked, 3);
}

}  // namespace
}  // namespace varnel::url
