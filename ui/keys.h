// Handset keys: the key table read from the KeyTable file and the two key
// handlers the dispatcher chooses between by the Synchronous setting.
// Both handlers run on the frame's thread inside StateLock (taken by the
// dispatcher); they never take it themselves.
#pragma once

namespace tl {

enum KeyFunction : int {
  KEY_NONE = 0, KEY_OK = 1, KEY_UP = 2, KEY_BACK = 3, KEY_SEND = 4, KEY_DOWN = 5, KEY_END = 6,
  KEY_1 = 7, KEY_2 = 8, KEY_3 = 9, KEY_4 = 10, KEY_5 = 11, KEY_6 = 12, KEY_7 = 13, KEY_8 = 14,
  KEY_9 = 15, KEY_STAR = 16, KEY_0 = 17, KEY_HASH = 18, KEY_VOL_UP = 19, KEY_VOL_DOWN = 20,
  KEY_SHORTCUT2 = 22, KEY_SHORTCUT = 23, KEY_SPEAKER = 24, KEY_MUTE = 25, KEY_PLUS = 26,
  KEY_CONTRAST_UP = 34, KEY_MUTE_RECEIVED = 35, KEY_CONTRAST_DOWN = 37, KEY_BACK2 = 38,
};

constexpr int kKeyTableSize = 80;

// Virtual keys the handset types into the focused window.
enum SyntheticKey : unsigned char {
  VK_BACK_KEY = 0x08, VK_TAB_KEY = 0x09, VK_SHIFT_KEY = 0x10, VK_CONTROL_KEY = 0x11,
  VK_MENU_KEY = 0x12, VK_RIGHT_KEY = 0x27, VK_UP_KEY = 0x26, VK_DOWN_KEY = 0x28,
  VK_LWIN_KEY = 0x5B, VK_ADD_KEY = 0x6B, VK_LSHIFT_KEY = 0xA0,
};
// Every synthetic key stroke carries this hardware scan code and these flags
// (KEYEVENTF_EXTENDEDKEY; with KEYEVENTF_KEYUP for a release).
constexpr unsigned char kSyntheticScan = 0x45;
constexpr unsigned kKeyDownFlags = 1;
constexpr unsigned kKeyUpFlags = 3;

void SynthesiseKeyDown(unsigned char vk);
void SynthesiseKeyUp(unsigned char vk);
// A press and a release.
void SynthesiseKey(unsigned char vk);

// Synthetic keys go to whatever window is in front. The keys meant for the
// peer's own window (its contact search, its dial field) are typed only when
// that window belongs to a process of the peer's image (app/peer.h): true
// then; otherwise a trace line names `what` and the caller types nothing.
// The function-key shortcuts are meant for any program and do not ask.
bool PeerHasForeground(const char* what);

bool LoadKeyTable();
void HandleKeySynchronous(int code);
void HandleKey(int code);

}  // namespace tl
