#pragma once
// Result<T, E>: a value or an error, for operations whose failure is an
// ordinary outcome; Outcome<T>: the same with a readable error text, which is
// how most operations report. Errors are values; nothing here throws.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/abort.h"

namespace varnel {

template <typename E>
struct Err {
  E error;
};
template <typename E>
Err(E) -> Err<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <typename F>
  Result(Err<F> err) : state_(std::in_place_index<1>, E(std::move(err.error))) {}  // NOLINT

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { check(); return std::get<0>(state_); }
  T const& value() const& { check(); return std::get<0>(state_); }
  T&& value() && { check(); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  T const* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  T const& operator*() const& { return value(); }

  E const& error() const {
    if (has_value()) abort_with("Result::error() on a value");
    return std::get<1>(state_);
  }

 private:
  void check() const {
    if (!has_value()) abort_with("Result::value() on an error");
  }
  std::variant<T, E> state_;
};

// The success value of operations that give nothing back.
using Ok = std::monostate;

// A value, or the text that says why there is none. Outcome<> only reports
// whether it worked.
template <typename T = Ok>
using Outcome = Result<T, std::string>;

}  // namespace varnel
