// The codes WM_PHONE_EVENT carries in its lParam. Worker threads and the
// handset library reach the tray frame only by posting one of them; the
// frame's dispatcher (app/dispatcher.cpp) acts on each, and ignores any other.
//
// The library's own two codes are also defined in its flat C header
// (kelvaro/kelvaro.h, KELVARO_EVENT_*), which the library is built from;
// main_frame_win.cpp, which receives them, holds the two sets equal at
// compile time. This header needs no Windows, so the portable watchers and
// the Skype parsers post by name.
#pragma once

namespace tl {

enum PhoneEvent : long {
  EVENT_INPUT_REPORT = 1,    // the library: a new input report is in EP1Return
  EVENT_DEVICE_UP = 2,       // DeviceWaitThread: the handset has been opened
  EVENT_DEVICE_DOWN = 3,     // the library: the handset has gone
  EVENT_SKYPE_GONE = 6,      // SkypeWatchThread: Skype.exe has disappeared
  EVENT_SKYPE_APPEARED = 7,  // SkypeWatchThread: Skype.exe has appeared
  EVENT_MUTE_CHANGED = 8,    // the Skype parsers: MicOn has already changed
  EVENT_SIP_STATE = 10,      // the Skype parser: the SIP bridge's state (Sip) has changed
};

}  // namespace tl
