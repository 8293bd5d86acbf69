#include "platform/platform.h"

#include "core/text.h"

namespace tl {

Platform Sys;

int IStrings::CompareNoCase(const char16_t* a, const char16_t* b) { return TextCompareI(a, b); }

int CompareNames(const char16_t* a, const char16_t* b) {
  return Sys.strings ? Sys.strings->CompareNoCase(a, b) : TextCompareI(a, b);
}

}  // namespace tl
