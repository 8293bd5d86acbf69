// Linked into the host only while the core has no shortcut loader; the host
// has no shortcuts to load.
#include "ui/hotkeys.h"

namespace tl {
bool LoadHotKey(int) { return false; }
}  // namespace tl
