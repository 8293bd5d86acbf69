// The Win32 implementations of the platform interfaces (product build only).
#pragma once

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/timer_win.h"  // the clock's timer requests, made at start, given back at Exit

namespace tl {

// The module whose resources the program uses: the resource library
// TavelinkDLL.dll when it loaded, else the executable. Set by start-up
// before anything loads a string, menu, dialog or icon.
extern HINSTANCE ResourceModule;

// Fills Sys with the Win32 facilities of this folder, except the glyph
// rasteriser and the mixer, which it leaves as they are: start-up
// (app/app_win.cpp) installs those right after this call and the timer
// resolution, before anything draws a character or opens a mixer.
void InstallWin32Platform();
// The window Sys.events->PostPhoneEvent posts to: the tray frame, told by
// app/ as soon as its window exists (before that, events go nowhere useful).
void SetPhoneEventWindow(WindowHandle window);

// The Skype wire of the product (skype_wire_win.cpp), also used by the
// transport test host.
ISkypeWire& Win32SkypeWire();

inline HWND ToHwnd(WindowHandle w) { return reinterpret_cast<HWND>(w); }
inline WindowHandle FromHwnd(HWND w) { return reinterpret_cast<WindowHandle>(w); }
inline const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

}  // namespace tl
