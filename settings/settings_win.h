// Win32-only hook of the settings sheet into the frame's message loop.
#pragma once

#include <windows.h>

namespace tl {

// Call for every message of the main thread's loop before TranslateMessage
// and DispatchMessage; true means the message was consumed (the sheet's
// closing paths, and the dialog navigation of the modeless sheet).
bool SettingsPreTranslateMessage(MSG* msg);

}  // namespace tl
