#pragma once
// Ownership of GObject references and of other GLib values (errors,
// strings, variants, bytes), so everything the back end takes is released
// on every way out.

#include <glib-object.h>

#include <type_traits>
#include <utility>

namespace varnel::shell::gtk {

// Holds one GLib value that `Free` releases: a reference to a GObject or to
// a boxed or reference-counted type (GVariant, GBytes, ...), a g_malloc'ed
// string or vector, an error. With `Ref`, the type's own reference function,
// a copy holds a reference of its own; without, the holder only moves.
template <typename T, auto Free, auto Ref = nullptr>
class GlibPtr {
  static constexpr bool counted = !std::is_null_pointer_v<decltype(Ref)>;

 public:
  GlibPtr() = default;
  // Takes over a value the caller owns (a "transfer full" result).
  explicit GlibPtr(T* value) : value_(value) {}
  static GlibPtr adopt(T* value) { return GlibPtr(value); }
  // Takes a new reference to a value someone else owns.
  static GlibPtr ref(T* value)
    requires counted
  {
    return GlibPtr(value != nullptr ? static_cast<T*>(Ref(value)) : nullptr);
  }
  GlibPtr(GlibPtr const& other)
    requires counted
      : GlibPtr(ref(other.value_)) {}
  GlibPtr(GlibPtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  GlibPtr& operator=(GlibPtr other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~GlibPtr() {
    if (value_ != nullptr) Free(value_);
  }

  T* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  // For an out-parameter that hands the caller a value it then owns. The
  // holder is empty when it is passed.
  T** out() { return &value_; }
  // Gives the value up to whoever frees it next (a callback that adopts it).
  [[nodiscard]] T* release() { return std::exchange(value_, nullptr); }

 private:
  T* value_ = nullptr;
};

// One reference to a GObject (or a GObject-derived instance).
template <typename T>
using GObjectPtr = GlibPtr<T, g_object_unref, g_object_ref>;
// A g_malloc'ed string.
using CharPtr = GlibPtr<char, g_free>;
// A NULL-terminated vector of g_malloc'ed strings.
using StrvPtr = GlibPtr<char*, g_strfreev>;
using VariantPtr = GlibPtr<GVariant, g_variant_unref>;
using BytesPtr = GlibPtr<GBytes, g_bytes_unref>;

// An error reported through a GError** out-parameter, or made to be handed on.
class ErrorPtr : public GlibPtr<GError, g_error_free> {
 public:
  using GlibPtr::GlibPtr;
  char const* message() const { return get() != nullptr ? get()->message : "unknown error"; }
};

}  // namespace varnel::shell::gtk
