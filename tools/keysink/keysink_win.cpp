// KeySink.exe: a key-message recorder for the Wine end-to-end tests.
//
//   KeySink.exe [TITLE]
//
// Creates a visible top-level window (title "KeySink" unless given), makes it
// the foreground window with the keyboard focus, and writes one line to
// standard output, flushed, for each of:
//
//   READY hwnd=0x... foreground=F focus=F     once the window is up (F 0/1)
//   KEY <message> vk=0xVV scan=0xSS ext=E up=U
//       for WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP; scan is bits
//       16..23 of lParam, ext bit 24, up the transition bit 31
//   FOCUS gained | FOCUS lost                  WM_SETFOCUS / WM_KILLFOCUS
//   ACTIVE 0|1                                 WM_ACTIVATE (inactive / active)
//
// A console program, so that its standard output reaches the test through
// Wine. It ends when its window is closed or on WM_QUIT.
#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace {

const wchar_t kClassName[] = L"TavelinkKeySink";

void Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

const char* KeyMessageName(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
      return "WM_KEYDOWN";
    case WM_KEYUP:
      return "WM_KEYUP";
    case WM_SYSKEYDOWN:
      return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP:
      return "WM_SYSKEYUP";
    default:
      return nullptr;
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (const char* name = KeyMessageName(message)) {
    unsigned long bits = static_cast<unsigned long>(lParam);
    Line("KEY %s vk=0x%02X scan=0x%02X ext=%lu up=%lu\n", name, static_cast<unsigned>(wParam),
         static_cast<unsigned>((bits >> 16) & 0xFF), (bits >> 24) & 1, (bits >> 31) & 1);
    // Not passed on: Alt or F10 would otherwise enter the (absent) menu.
    return 0;
  }
  switch (message) {
    case WM_SETFOCUS:
      Line("FOCUS gained\n");
      break;
    case WM_KILLFOCUS:
      Line("FOCUS lost\n");
      break;
    case WM_ACTIVATE:
      Line("ACTIVE %d\n", LOWORD(wParam) != WA_INACTIVE ? 1 : 0);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* title = argc > 1 ? argv[1] : L"KeySink";
  HINSTANCE instance = GetModuleHandleW(nullptr);

  WNDCLASSW wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kClassName;
  if (!RegisterClassW(&wc)) {
    Line("ERROR RegisterClass %lu\n", GetLastError());
    return 1;
  }
  HWND window = CreateWindowExW(0, kClassName, title, WS_OVERLAPPEDWINDOW, 200, 200, 320, 200,
                                nullptr, nullptr, instance, nullptr);
  if (!window) {
    Line("ERROR CreateWindow %lu\n", GetLastError());
    return 1;
  }
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  // Without a window manager nothing else hands out the activation; a
  // process may make its own window the foreground one.
  SetForegroundWindow(window);
  SetFocus(window);
  Line("READY hwnd=0x%lX foreground=%d focus=%d\n",
       static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)),
       GetForegroundWindow() == window ? 1 : 0, GetFocus() == window ? 1 : 0);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // No TranslateMessage: only the key messages themselves are wanted.
    DispatchMessageW(&msg);
  }
  return 0;
}
