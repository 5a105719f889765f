#include "platform/secret.h"

#include <string.h>

namespace varnel::platform {

// explicit_bzero: a clearing the compiler may not leave out as a dead store.
void wipe(std::span<std::byte> bytes) { explicit_bzero(bytes.data(), bytes.size()); }

}  // namespace varnel::platform
