#pragma once
// Ownership of GObject references and of other GLib values (errors,
// strings, variants, bytes), so everything the back end takes is released
// on every way out.

#include <glib-object.h>

#include <utility>

namespace varnel::shell::gtk {

// Holds one reference to a GObject (or a GObject-derived instance).
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" result).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Takes a new reference to an object someone else owns.
  static GObjectPtr ref(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectPtr(object);
  }
  GObjectPtr(GObjectPtr const& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_ != nullptr) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Holds one GLib value that `Free` releases: a g_malloc'ed string or
// vector, an error, or a reference to a boxed or reference-counted type
// (GVariant, GBytes, ...). Moves, never copies.
template <typename T, auto Free>
class GlibPtr {
 public:
  GlibPtr() = default;
  // Takes over a value the caller owns (a "transfer full" result).
  explicit GlibPtr(T* value) : value_(value) {}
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
