// HungFrame.exe: a Tavelink that does not answer, for the installer's tests.
// It makes a hidden top-level window of the frame's class and never handles
// a message, so a setup finds the window and its Exit command times out.
#include <windows.h>

int wmain() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TavelinkTrayFrame";
  if (!RegisterClassW(&wc)) return 1;
  if (!CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"Tavelink", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                       wc.hInstance, nullptr))
    return 1;
  Sleep(INFINITE);
  return 0;
}
