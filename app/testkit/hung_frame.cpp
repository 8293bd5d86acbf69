// HungFrame.exe: a Tavelink that does not answer, for the installer's tests.
// It makes a hidden top-level window of the frame's class and never handles
// a message, so a setup finds the window and its Exit command times out.
// With --class NAME the window is of that class instead (the SIP bridge's
// API window, tTavelinkSipBridgeAPI: a bridge that does not close).
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  std::wstring name = L"TavelinkTrayFrame";
  if (argc == 3 && std::wstring(argv[1]) == L"--class") name = argv[2];
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name.c_str();
  if (!RegisterClassW(&wc)) return 1;
  if (!CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"Tavelink", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                       wc.hInstance, nullptr))
    return 1;
  Sleep(INFINITE);
  return 0;
}
