// Function-key shortcuts: two key combinations from the registry, typed into
// the desktop as synthetic key strokes.
#pragma once

#include <cstdint>

namespace tl {

struct HotKeyRecord {
  std::uint8_t ctrl = 0, alt = 0, shift = 0, winKey = 0, enabled = 0, virtualKey = 0;
};

bool LoadHotKey(int number);
int VirtualKeyFromName(const char16_t* name);
void SendHotKey();
// Shortcut 2, bound to key function 22.
void SendHotKey2();

}  // namespace tl
