// The Win32 half of the Skype transport: SkypeApiThread, which owns the hidden
// window that Skype talks to, and that window's procedure.
//
// Every message of the window is handled with StateLock held, so that a reply
// from Skype changes the model as a whole before the UI loop looks at it. The
// one exception is the "Connection refused" box: it is modal and may stay up
// for minutes, and the UI loop and the key handlers need the lock all the
// while, so the box is shown after the lock has been left.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

#include "platform/win32/win32_platform.h"  // ToHwnd, FromHwnd

namespace tl {
namespace {

// A Skype that answers a command from inside the send (before SendMessage
// returns to the sender) would deadlock the program if the window procedure
// simply waited for StateLock: the sender, the UI loop or a key handler, holds
// the lock while it waits in the send, and Skype waits in its own send to this
// window. So a record that finds the lock taken is copied into the deferral
// queue (transport.cpp; bounded, a flood beyond it is answered 0 and dropped)
// and Skype is answered at once with ReplyMessage, which lets the chain of
// sends unwind; the procedure then waits for the lock while it keeps taking
// Skype's further sends (each only joins the queue), and parses the queue in
// arrival order as soon as the lock is free. While the queue is being waited
// on or parsed, every new record joins it, so nothing overtakes.
LRESULT Defer(WPARAM wParam, const COPYDATASTRUCT* record) {
  if (DeferCopyData(static_cast<WindowHandle>(wParam), record->lpData, record->cbData) == 0) return 0;
  if (InSendMessage()) ReplyMessage(1);
  if (!BeginDeferral()) return 1;  // an outer call of this procedure takes it in turn

  std::unique_lock<std::recursive_mutex> lock(StateLock, std::defer_lock);
  while (!lock.try_lock()) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // lets Skype's sends in
    Sleep(1);
  }
  DrainDeferred();
  return 1;
}

// The "Connection refused" box is modal: its message loop runs this window's
// procedure, so a second refused answer would open a second box inside the
// first, and so on for every answer. One box at a time; a refusal while it is
// up writes its trace line at once.
bool RefusedBoxUp = false;

LRESULT CALLBACK ApiWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool refused = false;
  LRESULT result = 0;
  // Taken here for a record and kept to the end, so that no other thread can
  // step in between the try and the handling below.
  std::unique_lock<std::recursive_mutex> held(StateLock, std::defer_lock);
  if (message == WM_COPYDATA && lParam != 0 && (Deferral.active || !held.try_lock()))
    return Defer(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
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
  if (refused && !RefusedBoxUp) {
    RefusedBoxUp = true;
    MessageBoxW(nullptr, L"Connection refused\n", L"Tavelink", MB_OK);
    RefusedBoxUp = false;
    Trace("!!! Connection refused\n");
  } else if (refused) {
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

  // Test hook: holds the thread back before its window exists, as a loaded
  // machine may, so that the tests can show that the program still attaches.
  wchar_t delay[16];
  DWORD delayLength = GetEnvironmentVariableW(L"TAVELINK_TEST_API_WINDOW_DELAY_MS", delay, 16);
  if (delayLength > 0 && delayLength < 16) Sleep(static_cast<DWORD>(_wtoi(delay)));

  HWND window = CreateWindowExW(0, className, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                128, 128, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    UnregisterClassW(className, instance);
    return;
  }
  Api.ApiWindow = FromHwnd(window);

  Trace("Success to get the thread!\n");
  App.ResetRequested = 1;
  Ui.UiState = UI_IDLE;
  WakeUiLoop();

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
