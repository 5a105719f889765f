#include "platform/digest.h"

#include <openssl/evp.h>

#include "base/abort.h"

namespace varnel::platform {

Sha256Digest sha256(std::span<std::uint8_t const> data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    // A digest over memory cannot fail short of a broken crypto library.
    abort_with("sha256: digest failed");
  }
  return digest;
}

}  // namespace varnel::platform
