#pragma once
// Ownership of GObject references, so every reference the back end takes is
// dropped on every way out.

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

// Frees a GError on every way out.
class ErrorPtr {
 public:
  ErrorPtr() = default;
  ErrorPtr(ErrorPtr const&) = delete;
  ErrorPtr& operator=(ErrorPtr const&) = delete;
  ~ErrorPtr() {
    if (error_ != nullptr) g_error_free(error_);
  }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  char const* message() const { return error_ != nullptr ? error_->message : "unknown error"; }

 private:
  GError* error_ = nullptr;
};

// Frees a g_malloc'ed string on every way out.
class CharPtr {
 public:
  explicit CharPtr(char* text) : text_(text) {}
  CharPtr(CharPtr const&) = delete;
  CharPtr& operator=(CharPtr const&) = delete;
  ~CharPtr() { g_free(text_); }
  char const* get() const { return text_; }

 private:
  char* text_;
};

}  // namespace varnel::shell::gtk
