#include <windows.h>

#include "platform/secret.h"

namespace varnel::platform {

// SecureZeroMemory's stores are volatile, so the compiler keeps them.
void wipe(std::span<std::byte> bytes) { SecureZeroMemory(bytes.data(), bytes.size()); }

}  // namespace varnel::platform
