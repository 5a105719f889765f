// Judging the loopback callback's bytes, and the exact replies.

#include "src/login_request.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/digest.h"
#include "sign_in_test_support.h"

namespace varnel {
namespace {

using Reason = NotFound::Reason;
using test::code_of_length;

// 32 bytes lies inside the accepted 20 to 100 byte range.
std::string const CODE = code_of_length(32);

// Each row maps raw received bytes to the expected result: a ValidCallback carrying the decoded
// code, or a NotFound with the first rule that failed.
TEST(JudgeCallbackRequest, DecidesEachRequestAsTheBrowserWouldSendIt) {
  struct Row {
    char const* name;
    std::string bytes;
    CallbackRequest expected;
  };
  // Rules the rows pin down. Only a line feed ends the first line; a lone carriage return is white
  // space. Input is read as UTF-8, with bad bytes becoming U+FFFD. The path is compared after dot
  // segments resolve, but its percent escapes are not decoded. Only the first code pair counts,
  // whether or not it is valid. The decoded code must be 20 to 100 bytes, and '+', '.' and '?'
  // make it fail. Only nothing received gives no_line; an empty first line gives not_get.
  Row const rows[] = {
      {"whole request with headers", "GET /cb?code=" + CODE + " HTTP/1.1\r\nHost: 127.0.0.1:4000\r\n\r\n",
       ValidCallback{CODE}},
      {"bare line feed ends the line", "GET /cb?code=" + CODE + " HTTP/1.1\nX: y\n\n", ValidCallback{CODE}},
      {"line cut short, no line feed, code still long enough", "GET /cb?code=" + code_of_length(25),
       ValidCallback{code_of_length(25)}},
      {"line cut short inside the code", "GET /cb?code=" + code_of_length(19), NotFound{Reason::bad_code}},
      {"nothing received", "", NotFound{Reason::no_line}},
      {"an empty first line", "\r\nGET /cb?code=" + CODE, NotFound{Reason::not_get}},
      {"method in lower case", "get /cb?code=" + CODE + " HTTP/1.1\r\n", NotFound{Reason::not_get}},
      {"another method", "POST /cb?code=" + CODE + " HTTP/1.1\r\n", NotFound{Reason::not_get}},
      {"GET with nothing after it", "GET   \r\n/cb?code=" + CODE, NotFound{Reason::no_target}},
      {"white space before GET is skipped", " \t GET /cb?code=" + CODE + " HTTP/1.1\r\n", ValidCallback{CODE}},
      {"ideographic space between the pieces", "GET\u3000/cb?code=" + CODE, ValidCallback{CODE}},
      {"no-break space between the pieces", "GET\u00A0/cb?code=" + CODE, ValidCallback{CODE}},
      {"next line (U+0085) between the pieces", "GET\u0085/cb?code=" + CODE, ValidCallback{CODE}},
      {"carriage return inside the line is white space", "GET\r/cb?code=" + CODE, ValidCallback{CODE}},
      {"zero width space is not white space", "GET\u200B/cb?code=" + CODE, NotFound{Reason::not_get}},
      {"NUL is not white space", std::string("GET\0/cb?code=", 13) + CODE, NotFound{Reason::not_get}},
      {"invalid UTF-8 becomes U+FFFD, not a separator", "GET\xFF/cb?code=" + CODE, NotFound{Reason::not_get}},
      {"invalid UTF-8 inside the code", "GET /cb?code=" + CODE + "\xC3 HTTP/1.1", NotFound{Reason::bad_code}},
      {"port out of range", "GET :99999/cb?code=" + CODE, NotFound{Reason::bad_target}},
      {"path with a final slash", "GET /cb/?code=" + CODE, NotFound{Reason::wrong_path}},
      {"path in upper case", "GET /CB?code=" + CODE, NotFound{Reason::wrong_path}},
      {"percent-encoded path is not decoded", "GET /%63b?code=" + CODE, NotFound{Reason::wrong_path}},
      {"dot segments resolving to /cb", "GET /x/../cb?code=" + CODE, ValidCallback{CODE}},
      {"encoded dot segment resolving to /cb", "GET /x/%2e%2E/cb?code=" + CODE, ValidCallback{CODE}},
      {"absolute-form target", "GET http://127.0.0.1/cb?code=" + CODE, NotFound{Reason::wrong_path}},
      {"no query", "GET /cb HTTP/1.1\r\n", NotFound{Reason::no_code}},
      {"only other pairs", "GET /cb?state=x&codes=" + CODE, NotFound{Reason::no_code}},
      {"code in the fragment only", "GET /cb#code=" + CODE, NotFound{Reason::no_code}},
      {"fragment after the code is not part of it", "GET /cb?code=" + CODE + "#x", ValidCallback{CODE}},
      {"19 bytes", "GET /cb?code=" + code_of_length(19), NotFound{Reason::bad_code}},
      {"20 bytes", "GET /cb?code=" + code_of_length(20), ValidCallback{code_of_length(20)}},
      {"100 bytes", "GET /cb?code=" + code_of_length(100), ValidCallback{code_of_length(100)}},
      {"101 bytes", "GET /cb?code=" + code_of_length(101), NotFound{Reason::bad_code}},
      {"empty code", "GET /cb?code=&code=" + CODE, NotFound{Reason::bad_code}},
      {"code key without a value", "GET /cb?code", NotFound{Reason::bad_code}},
      {"two code pairs, the first counts", "GET /cb?code=" + CODE + "&code=" + code_of_length(40),
       ValidCallback{CODE}},
      {"an invalid first code hides a valid second", "GET /cb?code=short&code=" + CODE, NotFound{Reason::bad_code}},
      {"percent-encoded code is decoded", "GET /cb?code=%41%42%43" + code_of_length(20),
       ValidCallback{"ABC" + code_of_length(20)}},
      {"percent-encoded key is decoded", "GET /cb?%63ode=" + CODE, ValidCallback{CODE}},
      {"plus sign becomes a space", "GET /cb?code=" + code_of_length(10) + "+" + code_of_length(10),
       NotFound{Reason::bad_code}},
      {"encoded plus sign", "GET /cb?code=" + code_of_length(20) + "%2B", NotFound{Reason::bad_code}},
      {"a dot in the code", "GET /cb?code=" + code_of_length(20) + ".", NotFound{Reason::bad_code}},
      // Where the query starts: C0 controls end the target only where the whole target ends.
      {"C0 control before the query stays in the path", "GET /cb\x01?code=" + CODE, NotFound{Reason::wrong_path}},
      {"C0 control before a fragment stays in the path", "GET /cb\x01#?code=" + CODE, NotFound{Reason::wrong_path}},
      {"C0 controls after the code are dropped", "GET /cb?code=" + CODE + "\x01\x02", ValidCallback{CODE}},
      {"C0 control inside the query is kept", "GET /cb?code=" + CODE + "\x01#x", NotFound{Reason::bad_code}},
      {"NUL in the host", std::string("GET \0#/cb?code=", 16) + CODE, NotFound{Reason::bad_target}},
      {"a question mark ends the user info and host", "GET @x?/cb?code=" + CODE, NotFound{Reason::wrong_path}},
      {"a second question mark belongs to the query", "GET /cb??code=" + CODE, NotFound{Reason::no_code}},
      {"a question mark inside the code", "GET /cb?code=" + CODE + "?", NotFound{Reason::bad_code}},
  };
  // Every row is judged on its own, with its name shown on failure.
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // The bytes are passed as a string_view, so rows holding a NUL are judged at their full
    // length.
    EXPECT_EQ(judge_callback_request(std::string_view(row.bytes)), row.expected);
  }
}

// The rows sit on each side of the White_Space ranges. For example, 0x0009 to 0x000D are in while
// 0x0008 and 0x000E are out, and 0x2000 to 0x200A are in while 0x200B is out.
TEST(JudgeCallbackRequest, UnicodeWhiteSpaceIsExactlyThePropertyList) {
  struct Row {
    char const* name;
    char32_t code_point;
    bool white;
  };
  Row const rows[] = {
      {"backspace", 0x0008, false},       {"tab", 0x0009, true},
      {"carriage return", 0x000D, true},  {"shift out", 0x000E, false},
      {"unit separator", 0x001F, false},  {"space", 0x0020, true},
      {"next line", 0x0085, true},        {"no-break space", 0x00A0, true},
      {"ogham space", 0x1680, true},      {"mongolian vowel separator", 0x180E, false},
      {"en quad", 0x2000, true},          {"hair space", 0x200A, true},
      {"zero width space", 0x200B, false}, {"line separator", 0x2028, true},
      {"paragraph separator", 0x2029, true}, {"narrow no-break space", 0x202F, true},
      {"medium mathematical space", 0x205F, true}, {"ideographic space", 0x3000, true},
      {"byte order mark", 0xFEFF, false},
  };
  // Each code point is checked alone, so one wrong entry names itself in the trace.
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_unicode_white_space(row.code_point), row.white);
  }
}

// The replies are fixed byte for byte; any edit to the page must also update the 766 size, the
// header's Content-Length and the digest below.
TEST(CallbackReplies, AreExactlyTheDocumentedBytes) {
  EXPECT_EQ(SIGNED_IN_PAGE.size(), 766U);
  EXPECT_EQ(SIGNED_IN_HEADER.size(), 124U);
  EXPECT_EQ(NOT_FOUND_REPLY.size(), 64U);
  // The header's Content-Length must equal the page size, here "766", or the browser would cut or
  // wait on the body.
  EXPECT_NE(SIGNED_IN_HEADER.find("\r\nContent-Length: " + std::to_string(SIGNED_IN_PAGE.size()) + "\r\n"),
            std::string_view::npos);
  // The 404 carries an empty body and asks the browser to close the connection.
  EXPECT_EQ(NOT_FOUND_REPLY, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(SIGNED_IN_PAGE.starts_with("<!doctype html><html lang=\"ja\"><meta charset=\"utf-8\">"));
  EXPECT_TRUE(SIGNED_IN_PAGE.ends_with("You can close this tab.</p></div></body></html>"));
  // The page has no line feeds and no spaces between tags, which keeps its byte count exact.
  EXPECT_EQ(SIGNED_IN_PAGE.find('\n'), std::string_view::npos);
  EXPECT_EQ(SIGNED_IN_PAGE.find("> <"), std::string_view::npos);
  // The digest of the page as laid out (tag by tag, text by text) and
  // counted to 766 bytes when it was written.
  auto const digest = platform::sha256(SIGNED_IN_PAGE);
  // The digest is written as lower-case hex, two digits per byte, high nibble first.
  std::string hex;
  for (auto const byte : digest) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    // byte >> 4 picks the high nibble and byte & 0xF the low one; for example 0x3a gives '3' then
    // 'a'.
    hex += DIGITS[byte >> 4];
    hex += DIGITS[byte & 0xF];
  }
  // Any change to a single byte of the page changes this value.
  EXPECT_EQ(hex, "d418c7d781117e812105a6cceb7ff0888783e819106851c45b754ad80e9aa8c9");
}

}  // namespace
}  // namespace varnel
