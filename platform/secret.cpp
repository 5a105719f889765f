#include "platform/secret.h"

namespace varnel::platform {

void wipe(std::string& text) {
  // Growing to the capacity reallocates nothing and makes every byte of the
  // storage part of the string, so all of it may be written.
  text.resize(text.capacity());
  wipe(std::as_writable_bytes(std::span(text)));
  text.clear();
}

}  // namespace varnel::platform
