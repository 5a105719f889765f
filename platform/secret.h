#pragma once
// Wiping memory that held a secret (the sign-in code, the verifier) before
// it is freed or reused, with stores the compiler may not drop as dead.

#include <cstddef>
#include <span>
#include <string>

namespace varnel::platform {

// Overwrites `bytes` with zeros.
void wipe(std::span<std::byte> bytes);

// Overwrites the whole of `text`'s storage (its capacity, so bytes left from
// earlier contents go too) and empties it; the storage stays allocated.
void wipe(std::string& text);

// Wipes a string when the scope that owns it ends, on every way out.
class WipeAtScopeEnd {
 public:
  explicit WipeAtScopeEnd(std::string& text) : text_(text) {}
  ~WipeAtScopeEnd() { wipe(text_); }
  WipeAtScopeEnd(WipeAtScopeEnd const&) = delete;
  WipeAtScopeEnd& operator=(WipeAtScopeEnd const&) = delete;

 private:
  std::string& text_;
};

}  // namespace varnel::platform
