// The program's string table compiled into the portable core, generated from
// res/strings/*.txt (the same source as the resource script). Native builds
// load strings from here; the product loads them with LoadStringW so that a
// resource library beside the executable can replace them.
#pragma once

#include <cstddef>

namespace tl {

struct BuiltinString {
  unsigned id;
  const char16_t* text;
};

extern const BuiltinString kBuiltinStrings[];
extern const std::size_t kBuiltinStringCount;

// The text of `id`, or nullptr.
const char16_t* FindBuiltinString(unsigned id);

}  // namespace tl
