/*
 * Checks sha256, base64_encode and base64url_encode against published vectors. It also checks them
 * together as the S256 challenge of RFC 7636.
 */
#include "platform/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel::platform {
namespace {

// Each byte becomes two lower-case hex digits, high nibble first: 0xba gives "ba".
std::string hex(Sha256Digest const& d) {
  static char const digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : d) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A view of the string's own bytes, not a copy, so the string must outlive the span.
std::span<std::uint8_t const> bytes(std::string_view s) {
  return {reinterpret_cast<std::uint8_t const*>(s.data()), s.size()};
}

TEST(Sha256, KnownDigests) {
  // FIPS 180-4 examples.
  EXPECT_EQ(hex(sha256(std::string_view(""))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256(std::string_view("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Base64, Rfc4648Vectors) {
  struct Row {
    char const* name;
    std::string_view in;
    std::string_view standard;
    std::string_view url;
  };
  // The url form drops "=" padding and writes "-" and "_" where the standard alphabet has "+" and
  // "/"; the last row's input is chosen to produce those two characters.
  Row const rows[] = {
      {"empty", "", "", ""},
      {"one", "f", "Zg==", "Zg"},
      {"two", "fo", "Zm8=", "Zm8"},
      {"three", "foo", "Zm9v", "Zm9v"},
      {"four", "foob", "Zm9vYg==", "Zm9vYg"},
      {"six", "foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"url alphabet", "\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(base64_encode(bytes(row.in)), row.standard);
    EXPECT_EQ(base64url_encode(bytes(row.in)), row.url);
  }
}

TEST(Base64, PkceS256ChallengeOfVerifierText) {
  // RFC 7636 appendix B: the challenge is the unpadded base64url SHA-256 of
  // the verifier's ASCII text.
  std::string_view const verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  auto const digest = sha256(verifier);
  // The verifier is hashed as its ASCII text, not decoded first, and the digest is encoded
  // unpadded.
  EXPECT_EQ(base64url_encode(digest), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace varnel::platform
