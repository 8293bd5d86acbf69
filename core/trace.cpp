/*
 * Formats the whole line in memory first, so the platform's trace receives it in one Write.
 */
#include "core/trace.h"

#include <cstdarg>
#include <string>

#include "core/text.h"
#include "platform/platform.h"

namespace tl {

void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = FormatStringV(format, args);
  va_end(args);
  Sys.trace->Write(line.data(), line.size());
}

}  // namespace tl
