// The Win32 half of the Skype transport: SkypeApiThread, which owns the hidden
// window that Skype talks to, and that window's procedure.
//
// Every message of the window is handled with StateLock held, so that a reply
// from Skype changes the model as a whole before the UI loop looks at it. The
// one exception is the "Connection refused" box: it is modal and may stay up
// for minutes, and the UI loop and the key handlers need the lock all the
// while, so the box is shown after the lock has been left.
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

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

// A Skype that answers a command from inside the send (before SendMessage
// returns to the sender) would deadlock the program if the window procedure
// simply waited for StateLock: the sender, the UI loop or a key handler, holds
// the lock while it waits in the send, and Skype waits in its own send to this
// window. So a record that finds the lock taken is copied into a queue and
// Skype is answered at once with ReplyMessage, which lets the chain of sends
// unwind; the procedure then waits for the lock while it keeps taking Skype's
// further sends (each only joins the queue), and parses the queue in arrival
// order as soon as the lock is free. While the queue is being waited on or
// parsed, every new record joins it, so nothing overtakes. Only
// SkypeApiThread touches the queue.
struct DeferredRecord {
  WindowHandle sender;
  std::string bytes;
};
std::deque<DeferredRecord> Deferred;
bool Deferring = false;

// The record's text up to and including its first zero byte, never past
// cbData nor past what the receive path can use.
std::string CopyRecord(const COPYDATASTRUCT* record) {
  const char* data = static_cast<const char*>(record->lpData);
  if (data == nullptr) return std::string();
  std::size_t limit = record->cbData < kReceiveBytes ? record->cbData : kReceiveBytes;
  const void* zero = std::memchr(data, 0, limit);
  std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) + 1 : limit;
  return std::string(data, n);
}

LRESULT Defer(WPARAM wParam, const COPYDATASTRUCT* record) {
  WindowHandle sender = static_cast<WindowHandle>(wParam);
  // The receive path's own sender check, made now so that Skype learns at
  // once whether the record was taken.
  if (Api.SkypeWindow == 0 || sender != Api.SkypeWindow) return 0;
  Deferred.push_back({sender, CopyRecord(record)});
  if (InSendMessage()) ReplyMessage(1);
  if (Deferring) return 1;  // an outer call of this procedure takes it in turn

  Deferring = true;
  std::unique_lock<std::recursive_mutex> lock(StateLock, std::defer_lock);
  while (!lock.try_lock()) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // lets Skype's sends in
    Sleep(1);
  }
  while (!Deferred.empty()) {
    DeferredRecord r = std::move(Deferred.front());
    Deferred.pop_front();
    HandleCopyData(r.sender, r.bytes.empty() ? nullptr : r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size()));
  }
  Deferring = false;
  return 1;
}

LRESULT CALLBACK ApiWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool refused = false;
  LRESULT result = 0;
  // Taken here for a record and kept to the end, so that no other thread can
  // step in between the try and the handling below.
  std::unique_lock<std::recursive_mutex> held(StateLock, std::defer_lock);
  if (message == WM_COPYDATA && lParam != 0 && (Deferring || !held.try_lock()))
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
