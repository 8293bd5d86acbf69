#include "res/builtin_strings.h"

#include <algorithm>

namespace tl {

const char16_t* FindBuiltinString(unsigned id) {
  // The generator writes the table sorted by id.
  const BuiltinString* end = kBuiltinStrings + kBuiltinStringCount;
  const BuiltinString* it =
      std::lower_bound(kBuiltinStrings, end, id, [](const BuiltinString& s, unsigned v) { return s.id < v; });
  return it != end && it->id == id ? it->text : nullptr;
}

}  // namespace tl
