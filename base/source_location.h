#pragma once
// The place in our source a call was written, for fatal reports. A stand-in
// for std::source_location, which clang 14 cannot provide with libstdc++ 12
// (it offers the older builtins instead); g++ has the standard one.

#if !__has_builtin(__builtin_COLUMN)
#include <source_location>
#endif

namespace varnel {

struct SourceLocation {
  char const* file = "";
  unsigned line = 0;
  unsigned column = 0;

#if __has_builtin(__builtin_COLUMN)
  static constexpr SourceLocation current(char const* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) {
    return SourceLocation{file, line, column};
  }
#else
  static constexpr SourceLocation current(std::source_location where = std::source_location::current()) {
    return SourceLocation{where.file_name(), static_cast<unsigned>(where.line()),
                          static_cast<unsigned>(where.column())};
  }
#endif
};

}  // namespace varnel
