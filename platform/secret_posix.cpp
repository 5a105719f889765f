#include "platform/secret.h"

#include <openssl/crypto.h>

namespace varnel::platform {

void wipe(std::span<std::byte> bytes) { OPENSSL_cleanse(bytes.data(), bytes.size()); }

}  // namespace varnel::platform
