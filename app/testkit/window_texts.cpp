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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"--mutex") == 0) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, argv[2]);
    if (!mutex) return 2;
    CloseHandle(mutex);
    return 0;
  }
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
    std::fprintf(stderr, "usage: WindowTexts TITLE | --click TITLE ID | --settext TITLE ID TEXT | --mutex NAME\n");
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
