// WindowTexts.exe: reads and presses a wizard's controls for the Wine tests
// of the installer, which cannot see inside Wine's windows from X.
//
//   WindowTexts.exe TITLE          one line per visible control of every
//       visible top-level window whose title starts with TITLE:
//       "WINDOW ID CLASS TEXT"
//       (UTF-8), topmost window first; exit 2 when there is no such window
//   WindowTexts.exe --click TITLE ID   presses the enabled, visible button
//       ID of the topmost such window that has one (BM_CLICK, posted, as a
//       click would come); exit 2 when none has it
//   WindowTexts.exe --settext TITLE ID TEXT   sets the text of control ID
//       (an edit field) of the topmost such window that has one, as typing
//       would leave it; exit 2 when none has it
//   WindowTexts.exe --mutex NAME   exit 0 while a mutex of that name exists
//       (a setup's one-at-a-time lock), 2 when none does
//   WindowTexts.exe --fit TITLE   the visible controls of the topmost such
//       window, each with the room its text needs in its own font, measured
//       inside the wizard's process by WindowFit.dll (window_fit.cpp, whose
//       lines it prints); exit 2 when there is no such window, 3 when no
//       answer came
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Search {
  const wchar_t* title;
  std::vector<HWND> found;
};

BOOL CALLBACK AddTitled(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  wchar_t text[512];
  // A prefix: NSIS's caption ends in a space.
  if (IsWindowVisible(w) && GetWindowTextW(w, text, 512) && std::wcsncmp(text, s->title, std::wcslen(s->title)) == 0)
    s->found.push_back(w);
  return TRUE;
}

BOOL CALLBACK AddVisible(HWND w, LPARAM p) {
  if (IsWindowVisible(w)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
  return TRUE;
}

std::vector<HWND> TopWindows(const wchar_t* title) {
  Search search{title, {}};
  EnumWindows(AddTitled, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> Controls(HWND top) {
  std::vector<HWND> found;
  EnumChildWindows(top, AddVisible, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string fitAnswer;
bool fitAnswered = false;

LRESULT CALLBACK AnswerProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return DefWindowProcW(w, message, wParam, lParam);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  fitAnswer.assign(static_cast<const char*>(data->lpData), data->cbData);
  fitAnswered = true;
  return TRUE;
}

int Fit(const wchar_t* title) {
  std::vector<HWND> tops = TopWindows(title);
  if (tops.empty()) return 2;
  HWND top = tops.front();
  wchar_t dll[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, dll, MAX_PATH);
  std::wstring path(dll, n);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"WindowFit.dll";
  HMODULE module = LoadLibraryW(path.c_str());
  auto hook = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "FitHook"))) : nullptr;
  if (!hook) {
    std::fprintf(stderr, "cannot load %ls\n", path.c_str());
    return 3;
  }
  WNDCLASSW wc = {};
  wc.lpfnWndProc = AnswerProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TavelinkWindowFitAnswer";
  RegisterClassW(&wc);
  HWND answer = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  HHOOK installed = SetWindowsHookExW(WH_GETMESSAGE, hook, module, GetWindowThreadProcessId(top, nullptr));
  if (!answer || !installed) return 3;
  PostMessageW(top, RegisterWindowMessageW(L"Tavelink.WindowFit"), reinterpret_cast<WPARAM>(answer), 0);
  const DWORD start = GetTickCount();
  while (!fitAnswered && GetTickCount() - start < 20000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  UnhookWindowsHookEx(installed);
  if (!fitAnswered) return 3;
  std::fwrite(fitAnswer.data(), 1, fitAnswer.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"--mutex") == 0) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, argv[2]);
    if (!mutex) return 2;
    CloseHandle(mutex);
    return 0;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"--fit") == 0) return Fit(argv[2]);
  if (argc == 4 && std::wcscmp(argv[1], L"--click") == 0) {
    int id = static_cast<int>(std::wcstol(argv[3], nullptr, 0));
    for (HWND top : TopWindows(argv[2])) {
      for (HWND c : Controls(top)) {
        if (GetDlgCtrlID(c) == id && IsWindowEnabled(c)) {
          PostMessageW(c, BM_CLICK, 0, 0);
          return 0;
        }
      }
    }
    return 2;
  }
  if (argc == 5 && std::wcscmp(argv[1], L"--settext") == 0) {
    int id = static_cast<int>(std::wcstol(argv[3], nullptr, 0));
    for (HWND top : TopWindows(argv[2])) {
      for (HWND c : Controls(top)) {
        if (GetDlgCtrlID(c) == id) {
          SendMessageTimeoutW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]), SMTO_ABORTIFHUNG, 5000, nullptr);
          return 0;
        }
      }
    }
    return 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: WindowTexts TITLE | --click TITLE ID | --settext TITLE ID TEXT | --mutex NAME | --fit TITLE\n");
    return 64;
  }
  std::vector<HWND> tops = TopWindows(argv[1]);
  int index = 0;
  for (HWND top : tops) {
    for (HWND c : Controls(top)) {
      wchar_t cls[128], text[1024];
      GetClassNameW(c, cls, 128);
      // Edit controls' text comes through WM_GETTEXT of another process too.
      SendMessageTimeoutW(c, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
      text[1023] = 0;
      std::string line = Utf8(text);
      for (char& ch : line)
        if (ch == '\r' || ch == '\n') ch = ' ';
      std::printf("%d %d %s %s\n", index, GetDlgCtrlID(c), Utf8(cls).c_str(), line.c_str());
    }
    ++index;
  }
  std::fflush(stdout);
  return tops.empty() ? 2 : 0;
}
