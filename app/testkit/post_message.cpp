// PostMessage.exe: a small console helper for the Wine end-to-end tests.
//
//   PostMessage.exe CLASS MESSAGE WPARAM [LPARAM]   posts to the top-level
//       window of that class (waits up to 10 s for it); exit 0 when posted,
//       2 when no such window exists. MESSAGE "@Name" is the registered
//       window message of that name.
//   PostMessage.exe --probe STATUS                  prints the pointer size and
//       ends with STATUS (proves that 32-bit programs run)
//
// Numbers are decimal or 0x hex.
#include <windows.h>

#include <cstdio>
#include <cwchar>

static unsigned long Number(const wchar_t* s) { return std::wcstoul(s, nullptr, 0); }

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"--probe") == 0) {
    std::printf("probe: %u-bit\n", static_cast<unsigned>(sizeof(void*) * 8));
    std::fflush(stdout);
    return static_cast<int>(Number(argv[2]));
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: PostMessage CLASS MESSAGE WPARAM [LPARAM]\n");
    return 64;
  }
  HWND window = nullptr;
  for (int i = 0; i < 100 && !window; ++i) {
    window = FindWindowW(argv[1], nullptr);
    if (!window) Sleep(100);
  }
  if (!window) {
    std::printf("no window of class %ls\n", argv[1]);
    return 2;
  }
  UINT message = argv[2][0] == L'@' ? RegisterWindowMessageW(argv[2] + 1) : static_cast<UINT>(Number(argv[2]));
  WPARAM wParam = Number(argv[3]);
  LPARAM lParam = argc > 4 ? static_cast<LPARAM>(Number(argv[4])) : 0;
  BOOL ok = PostMessageW(window, message, wParam, lParam);
  std::printf("posted %u %lu %ld: %d\n", message, static_cast<unsigned long>(wParam),
              static_cast<long>(lParam), ok);
  std::fflush(stdout);
  return ok ? 0 : 1;
}
