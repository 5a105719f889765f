#pragma once
// SHA-256 and Base64 (RFC 4648) for the sign-in verifier and its challenge.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varnel::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest (FIPS 180-4) of `data`.
Sha256Digest sha256(std::span<std::uint8_t const> data);
Sha256Digest sha256(std::string_view text);

// Base64 with the URL and filename safe alphabet (RFC 4648 section 5), unpadded.
std::string base64url_encode(std::span<std::uint8_t const> data);

// Base64 with the standard alphabet and "=" padding (RFC 4648 section 4).
std::string base64_encode(std::span<std::uint8_t const> data);

}  // namespace varnel::platform
