// Diagnostic trace lines on standard output (the program keeps no log file).
#pragma once

namespace tl {

// printf-style; the text is UTF-8. Goes to Sys.trace (nowhere by default).
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tl
