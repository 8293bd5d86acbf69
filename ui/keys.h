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

bool LoadKeyTable();
void HandleKeySynchronous(int code);
void HandleKey(int code);

}  // namespace tl
