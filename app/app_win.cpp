// Start-up of the tray program: platform, resources, the frame, the loop.
#include <windows.h>

#include "app/main_frame_win.h"
#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "platform/glyph_cache.h"
#include "platform/win32/glyph_rasteriser_win.h"
#include "platform/win32/mixer_api_win.h"
#include "platform/win32/win32_platform.h"
#include "settings/settings_win.h"

namespace tl {
namespace {

// "<folder>\<name>DLL.dll" for "<folder>\<name>.exe": the extension, from the
// last dot of the file name, becomes "DLL" and ".dll" is appended.
std::wstring ResourceLibraryPath() {
  wchar_t module[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return std::wstring();
  std::wstring path(module, n);
  std::size_t name = path.find_last_of(L"\\/");
  std::size_t dot = path.find_last_of(L'.');
  if (dot != std::wstring::npos && (name == std::wstring::npos || dot > name)) path.resize(dot);
  return path + L"DLL.dll";
}

// The resource library replaces the executable's resources. It is loaded as
// a data file: its resources are used, none of its code runs.
HINSTANCE LoadResourceLibrary() {
  std::wstring path = ResourceLibraryPath();
  if (path.empty()) return nullptr;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

}  // namespace
}  // namespace tl

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  using namespace tl;
  InstallWin32Platform();
  InstallTimerResolution();  // how the clock sleeps; the 1 ms period follows the UI loop's pace
  // The character rasteriser and the mixer facility come up before anything
  // else uses them.
  // Behind a memo: the screens hand GDI the same few characters on every
  // redraw, and its pictures depend on nothing but the characters.
  if (IGlyphRasteriser* gdi = CreateGdiGlyphRasteriser()) Sys.glyphs = new GlyphCache(gdi);
  Sys.mixer = Win32MixerApi();

  HINSTANCE library = LoadResourceLibrary();
  ResourceModule = library ? library : instance;
  Trace("START: resources from %s\n", library ? "TavelinkDLL.dll" : "the executable");

  static CMainFrame frame;  // lives until the process ends
  if (!frame.CreateFrame()) {
    Trace("START: frame creation failed\n");
    return 0;
  }
  UpdateWindow(frame.Hwnd());

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (SettingsPreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
