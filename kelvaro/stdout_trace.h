// The trace lines of the handset library's builds and of the handset emulator
// programs: formatted onto standard output and flushed at once, so that a
// test that reads the output line by line sees each line as it is written.
// Header only: the library links nothing of the program's core.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace kelvaro {

inline void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

}  // namespace kelvaro
