#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/abort.h"
#include "platform/digest.h"

namespace varnel::platform {

namespace {

[[noreturn]] void digest_failed(char const* call, NTSTATUS status) {
  char text[64];
  std::snprintf(text, sizeof text, "%s: NTSTATUS 0x%08lX", call, static_cast<unsigned long>(status));
  // A digest over memory cannot fail short of a broken system library.
  abort_with("sha256", text);
}

// The SHA-256 provider, opened once and kept for the process.
BCRYPT_ALG_HANDLE sha256_provider() {
  static BCRYPT_ALG_HANDLE const provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (NTSTATUS const status = BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        !BCRYPT_SUCCESS(status)) {
      digest_failed("BCryptOpenAlgorithmProvider", status);
    }
    return opened;
  }();
  return provider;
}

}  // namespace

Sha256Digest sha256(std::span<std::uint8_t const> data) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (NTSTATUS const status = BCryptCreateHash(sha256_provider(), &hash, nullptr, 0, nullptr, 0, 0);
      !BCRYPT_SUCCESS(status)) {
    digest_failed("BCryptCreateHash", status);
  }
  // BCryptHashData counts in ULONG: larger inputs go in pieces.
  constexpr std::size_t most = 0xFFFF'FFFFU;
  while (!data.empty()) {
    std::size_t const size = std::min(data.size(), most);
    // The input is only read; the parameter is not const for historical reasons.
    if (NTSTATUS const status =
            BCryptHashData(hash, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(size), 0);
        !BCRYPT_SUCCESS(status)) {
      digest_failed("BCryptHashData", status);
    }
    data = data.subspan(size);
  }
  Sha256Digest digest{};
  if (NTSTATUS const status = BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
      !BCRYPT_SUCCESS(status)) {
    digest_failed("BCryptFinishHash", status);
  }
  BCryptDestroyHash(hash);
  return digest;
}

}  // namespace varnel::platform
