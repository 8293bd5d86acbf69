// Function-key shortcuts: a handset key can type a key combination into the
// desktop, so that it triggers a hot key of any application. The two
// combinations are short texts in the program's registry key, such as
// "Ctrl-Shift-F5" or "F9".
#include "ui/hotkeys.h"

#include <string>

#include "app/shared_state.h"
#include "config/registry_key.h"
#include "config/settings.h"
#include "core/text.h"
#include "ui/keys.h"
#include "ui/ui_state.h"

namespace tl {
namespace {

struct KeyName {
  const char16_t* name;
  int code;
};

// Tested in this order; the comparison is exact and case-sensitive.
const KeyName kKeyNames[] = {
    {u"PgUp", 0x21},     {u"Home", 0x24},     {u"PgDn", 0x22},     {u"Space", 0x20},
    {u"Left", 0x25},     {u"Up", 0x26},       {u"Right", 0x27},    {u"Down", 0x28},
    {u"Insert", 0x2D},   {u"Delete", 0x2E},   {u"Tab", 0x09},      {u"NumPad 0", 0x60},
    {u"NumPad 1", 0x61}, {u"NumPad 2", 0x62}, {u"NumPad 3", 0x63}, {u"NumPad 4", 0x64},
    {u"NumPad 5", 0x65}, {u"NumPad 6", 0x66}, {u"NumPad 7", 0x67}, {u"NumPad 8", 0x68},
    {u"NumPad 9", 0x69}, {u"F1", 0x70},       {u"F2", 0x71},       {u"F3", 0x72},
    {u"F4", 0x73},       {u"F5", 0x74},       {u"F6", 0x75},       {u"F7", 0x76},
    {u"F8", 0x77},       {u"F9", 0x78},       {u"F10", 0x79},      {u"F11", 0x7A},
    {u"F12", 0x7B},      {u"NumPad *", 0x6A}, {u"NumPad +", 0x6B}, {u"NumPad Sep", 0x6C},
    {u"NumPad Subtr", 0x6D},
    // "NumPad -" names the decimal key (VK_DECIMAL), not the subtract key.
    {u"NumPad -", 0x6E}, {u"NumPad /", 0x6F}, {u"NumLock", 0x90}, {u"Scroll", 0x91},
    {u"Escape", 0x1B},   {u"Return", 0x0D},
};

void Press(const HotKeyRecord& r) {
  if (!r.enabled) return;
  if (r.ctrl) SynthesiseKeyDown(VK_CONTROL_KEY);
  if (r.alt) SynthesiseKeyDown(VK_MENU_KEY);
  if (r.shift) SynthesiseKeyDown(VK_SHIFT_KEY);
  if (r.winKey) SynthesiseKeyDown(VK_LWIN_KEY);
  SynthesiseKeyDown(r.virtualKey);
  SynthesiseKeyUp(r.virtualKey);
  if (r.winKey) SynthesiseKeyUp(VK_LWIN_KEY);
  if (r.shift) SynthesiseKeyUp(VK_SHIFT_KEY);
  if (r.alt) SynthesiseKeyUp(VK_MENU_KEY);
  if (r.ctrl) SynthesiseKeyUp(VK_CONTROL_KEY);
}

}  // namespace

int VirtualKeyFromName(const char16_t* name) {
  if (!name) return 0;
  for (const KeyName& k : kKeyNames)
    if (TextEquals(name, k.name)) return k.code;
  // Letters and digits written alone name their own keys.
  return name[0];
}

bool LoadHotKey(int number) {
  const bool first = number == 1;
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) != 0) return false;
  std::uint32_t status = cfg::kDefaultHotKeyStatus;
  key.ReadDword(first ? cfg::kValueHotKey1Status : cfg::kValueHotKey2Status, &status);
  std::u16string text;
  if (status != 0) key.ReadString(first ? cfg::kValueHotKey1 : cfg::kValueHotKey2, &text);
  key.Close();

  // The records are read by the key handlers under the lock.
  StateGuard g(StateLock);
  HotKeyRecord& r = first ? Keys.HotKey1 : Keys.HotKey2;
  if (status == 0) {
    r.enabled = 0;
    return false;
  }
  r.enabled = 1;
  // A modifier once loaded stays set for the run.
  if (text.find(u"Ctrl") != std::u16string::npos) r.ctrl = 1;
  if (text.find(u"Alt") != std::u16string::npos) r.alt = 1;
  if (text.find(u"Shift") != std::u16string::npos) r.shift = 1;
  if (text.find(u"WinKey") != std::u16string::npos) r.winKey = 1;
  std::size_t dash = text.rfind(u'-');
  std::u16string name = dash == std::u16string::npos ? text : text.substr(dash + 1);
  r.virtualKey = static_cast<std::uint8_t>(VirtualKeyFromName(name.c_str()) & 0xFF);
  return true;
}

void SendHotKey() {
  StateGuard g(StateLock);
  Press(Keys.HotKey1);
}

void SendHotKey2() {
  StateGuard g(StateLock);
  Press(Keys.HotKey2);
}

}  // namespace tl
