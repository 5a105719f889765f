#pragma once
// How the program ends on a broken invariant, in every layer: one line on the
// standard error stream, then an abort (no exit handling, no unwinding).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/source_location.h"

namespace varnel {

// Writes `message` and a line feed on the standard error stream, as one
// write, and aborts the process.
[[noreturn]] inline void abort_with(std::string_view message) {
  std::string text(message);
  text += '\n';
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

// Writes "`message`: `error`" on a line and aborts.
[[noreturn]] inline void abort_with(std::string_view message, std::string_view error) {
  std::string text(message);
  text += ": ";
  text += error;
  abort_with(text);
}

// Writes "fatal: FILE:LINE:COLUMN: `message`" on a line, naming the place in
// our source `where` stands for, and aborts.
[[noreturn]] inline void abort_with(SourceLocation where, std::string_view message) {
  std::string text = "fatal: ";
  text += where.file;
  text += ':';
  text += std::to_string(where.line);
  text += ':';
  text += std::to_string(where.column);
  text += ": ";
  text += message;
  abort_with(text);
}

}  // namespace varnel
