// The Win32 half of the Skype transport: SkypeApiThread, which owns the hidden
// window that Skype talks to, and that window's procedure.
//
// Every message of the window is handled with StateLock held, so that a reply
// from Skype changes the model as a whole before the UI loop looks at it. The
// one exception is the "Connection refused" box: it is modal and may stay up
// for minutes, and the UI loop and the key handlers need the lock all the
// while, so the box is shown after the lock has been left.
#include <cstdint>

// The project's headers come before <windows.h>: winnt.h defines STATUS_PENDING
// as a macro, which would break the status enumeration of skype_state.h.
#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "ui/hotkeys.h"
#include "ui/ui_state.h"

#include <windows.h>
#include <rpc.h>

namespace tl {
namespace {

inline WindowHandle ToHandle(HWND window) { return reinterpret_cast<WindowHandle>(window); }
inline HWND ToHwnd(WindowHandle handle) { return reinterpret_cast<HWND>(handle); }

LRESULT CALLBACK ApiWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool refused = false;
  LRESULT result = 0;
  {
    StateGuard guard(StateLock);
    if (message == WM_DESTROY) {
      Api.ApiWindow = 0;
      PostQuitMessage(0);
      result = 0;
    } else if (message == WM_COPYDATA) {
      const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (record == nullptr) {
        result = 0;
      } else {
        result = static_cast<LRESULT>(HandleCopyData(static_cast<WindowHandle>(wParam),
                                                     record->lpData, record->cbData));
      }
    } else if (Api.AttachMessage != 0 && message == Api.AttachMessage) {
      result = static_cast<LRESULT>(
          HandleAttachAnswer(static_cast<WindowHandle>(wParam), static_cast<std::intptr_t>(lParam),
                             &refused));
    } else {
      result = DefWindowProcW(window, message, wParam, lParam);
    }
  }
  if (refused) {
    MessageBoxW(nullptr, L"Connection refused\n", L"Tavelink", MB_OK);
    Trace("!!! Connection refused\n");
  }
  return result;
}

}  // namespace

void SkypeApiThread() {
  // The shortcuts are read here, once per start of the thread, without the lock.
  LoadHotKey(1);
  LoadHotKey(2);

  Api.AttachMessage = RegisterWindowMessageW(L"SkypeControlAPIAttach");
  if (Api.AttachMessage == 0) return;
  Api.DiscoverMessage = RegisterWindowMessageW(L"SkypeControlAPIDiscover");
  if (Api.DiscoverMessage == 0) return;

  UUID uuid;
  RPC_STATUS status = UuidCreate(&uuid);
  if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) return;
  RPC_WSTR uuidText = nullptr;
  if (UuidToStringW(&uuid, &uuidText) != RPC_S_OK || uuidText == nullptr) return;
  TextClear(Api.ApiClassName);
  TextCopy(Api.ApiClassName, u"Skype-API-Test-");
  TextAppend(Api.ApiClassName, reinterpret_cast<const char16_t*>(uuidText));

  HINSTANCE instance = GetModuleHandleW(nullptr);
  const wchar_t* className = reinterpret_cast<const wchar_t*>(Api.ApiClassName);
  WNDCLASSW windowClass = {};
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = ApiWindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = nullptr;
  windowClass.hCursor = nullptr;
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = className;
  ATOM atom = RegisterClassW(&windowClass);
  RpcStringFreeW(&uuidText);
  if (atom == 0) return;

  HWND window = CreateWindowExW(0, className, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                128, 128, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    UnregisterClassW(className, instance);
    return;
  }
  Api.ApiWindow = ToHandle(window);

  Trace("Success to get the thread!\n");
  App.ResetRequested = 1;
  Ui.UiState = 1;

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  if (Api.ApiWindow != 0) {
    DestroyWindow(ToHwnd(Api.ApiWindow));
    Api.ApiWindow = 0;
  }
  UnregisterClassW(className, instance);
}

}  // namespace tl
