// Win32 facilities behind the platform interfaces: registry, INI files,
// events, the handset library, clock, files, processes, synthetic keys,
// trace, strings and threads (the Skype wire is in skype_wire_win.cpp).
#include "platform/win32/win32_platform.h"

#include <shlwapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string>

#include "kelvaro/kelvaro.h"
#include "platform/win32/timer_win.h"
#include "platform/win32/trace_log_win.h"

// The layouts the program relies on, per width: the product is 32-bit, the
// 64-bit build is for test machines that cannot run 32-bit code.
#ifdef _WIN64
static_assert(sizeof(PROCESSENTRY32W) == 568, "wide process entry layout");
#else
static_assert(sizeof(PROCESSENTRY32W) == 556, "wide process entry layout");
#endif
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

namespace tl {

HINSTANCE ResourceModule = nullptr;

namespace {

// ------------------------------------------------------------- registry
class Win32Registry : public IRegistry {
 public:
  long CreateKey(RegRoot, const std::u16string& path, std::uintptr_t* handle) override {
    HKEY key = nullptr;
    long rc = RegCreateKeyExW(HKEY_CURRENT_USER, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr);
    *handle = rc == ERROR_SUCCESS ? reinterpret_cast<std::uintptr_t>(key) : 0;
    return rc;
  }
  long OpenKeyForWrite(RegRoot, const std::u16string& path, std::uintptr_t* handle) override {
    HKEY key = nullptr;
    long rc = RegOpenKeyExW(HKEY_CURRENT_USER, W(path), 0, KEY_WRITE, &key);
    *handle = rc == ERROR_SUCCESS ? reinterpret_cast<std::uintptr_t>(key) : 0;
    return rc;
  }
  long OpenKeyForRead(RegRoot, const std::u16string& path, std::uintptr_t* handle) override {
    HKEY key = nullptr;
    long rc = RegOpenKeyExW(HKEY_CURRENT_USER, W(path), 0, KEY_READ, &key);
    *handle = rc == ERROR_SUCCESS ? reinterpret_cast<std::uintptr_t>(key) : 0;
    return rc;
  }
  void CloseKey(std::uintptr_t handle) override { RegCloseKey(reinterpret_cast<HKEY>(handle)); }
  long QueryValue(std::uintptr_t handle, const std::u16string& name, std::uint32_t* type, void* buffer,
                  std::uint32_t* size) override {
    DWORD t = 0, n = *size;
    long rc = RegQueryValueExW(reinterpret_cast<HKEY>(handle), W(name), nullptr, &t,
                               static_cast<BYTE*>(buffer), &n);
    if (type) *type = t;
    *size = n;
    return rc;
  }
  long SetValue(std::uintptr_t handle, const std::u16string& name, std::uint32_t type, const void* data,
                std::uint32_t size) override {
    return RegSetValueExW(reinterpret_cast<HKEY>(handle), W(name), 0, type, static_cast<const BYTE*>(data), size);
  }
  long DeleteValue(std::uintptr_t handle, const std::u16string& name) override {
    return RegDeleteValueW(reinterpret_cast<HKEY>(handle), W(name));
  }
};

// ------------------------------------------------------------ INI files
class Win32Ini : public IIniReader {
 public:
  int ReadInt(const std::u16string& section, const std::u16string& key, int defaultValue,
              const std::u16string& path) override {
    return static_cast<int>(GetPrivateProfileIntW(W(section), W(key), defaultValue, W(path)));
  }
  std::size_t ReadString(const std::u16string& section, const std::u16string& key,
                         const std::u16string& defaultValue, char16_t* out, std::size_t capacity,
                         const std::u16string& path) override {
    if (capacity == 0) return 0;
    return GetPrivateProfileStringW(W(section), W(key), W(defaultValue), reinterpret_cast<wchar_t*>(out),
                                    static_cast<DWORD>(capacity), W(path));
  }
};

// --------------------------------------------------------------- events
// Set once, when the frame's window exists and before any thread that posts
// starts; only read afterwards.
WindowHandle PhoneEventWindow = 0;

class Win32Events : public IEventPoster {
 public:
  void PostPhoneEvent(long code) override { PostMessageW(ToHwnd(PhoneEventWindow), WM_PHONE_EVENT, 0, code); }
  void Broadcast(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    PostMessageW(HWND_BROADCAST, message, wParam, lParam);
  }
};

// ------------------------------------------------------ handset library
class KelvaroLibrary : public IHandsetLibrary {
 public:
  void SendID(int vid, int pid) override { ::SendID(vid, pid); }
  void StartSendMessage(WindowHandle window) override { ::StartSendMessage(ToHwnd(window)); }
  unsigned char InitHIDDev() override { return ::InitHIDDev(); }
  void StartIoThread(std::size_t stackSize) override {
    HANDLE h = CreateThread(nullptr, stackSize, ::StaticIO_Thread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                            nullptr);
    if (h) CloseHandle(h);
  }
  void WriteReport(unsigned char* report16) override { ::WriteReport(report16); }
  unsigned char* EP1Return() override { return ::EP1Return; }
};

// ---------------------------------------------------------------- clock
class Win32Clock : public IClock {
 public:
  // Seconds since 1970 UTC, the value time() gives. msvcrt's time() also
  // looks up the time zone on every call, which under Wine costs more than
  // all the rest of an idle UI loop pass; the system time alone is cheap.
  std::int64_t Now() override { return NowMs() / 1000; }
  std::int64_t NowMs() override {
    FILETIME f;
    GetSystemTimeAsFileTime(&f);
    ULARGE_INTEGER u;
    u.LowPart = f.dwLowDateTime;
    u.HighPart = f.dwHighDateTime;
    return static_cast<std::int64_t>((u.QuadPart - 116444736000000000ULL) / 10000ULL);
  }
  LocalTime ToLocal(std::int64_t t) override {
    LocalTime out;
    std::time_t tt = static_cast<std::time_t>(t);
    // msvcrt's localtime keeps its result per thread.
    if (const std::tm* tm = std::localtime(&tt)) {
      out.year = tm->tm_year + 1900;
      out.month = tm->tm_mon + 1;
      out.day = tm->tm_mday;
      out.hour = tm->tm_hour;
      out.minute = tm->tm_min;
      out.second = tm->tm_sec;
      out.weekday = tm->tm_wday;
    }
    return out;
  }
  // Exact to the millisecond on a high-resolution timer, else while the UI
  // loop holds the 1 ms period (timer_win.h).
  void SleepMs(unsigned ms) override { TimerSleep(ms); }
  bool WaitForWake(unsigned ms) override { return WaitForLoopWake(ms); }
  void Wake() override { WakeLoop(); }
  void NeedFinePeriod(bool busy) override { FollowLoopPace(busy); }
  std::uint64_t TickMs() override {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart ? static_cast<std::uint64_t>(now.QuadPart) * 1000 / frequency.QuadPart : GetTickCount();
  }
};

// ---------------------------------------------------------------- files
class Win32Files : public IFileSystem {
 public:
  bool ReadFile(const std::u16string& path, std::vector<unsigned char>* out, std::size_t maxBytes) override {
    HANDLE h = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    out->clear();
    unsigned char chunk[16384];
    bool ok = true;
    while (out->size() < maxBytes) {
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, maxBytes - out->size()));
      DWORD got = 0;
      if (!::ReadFile(h, chunk, want, &got, nullptr)) {
        ok = false;
        break;
      }
      if (got == 0) break;
      out->insert(out->end(), chunk, chunk + got);
    }
    CloseHandle(h);
    return ok;
  }
  std::u16string CurrentDirectory() override {
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
  }
  std::u16string ModulePath() override {
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
  }
};

// ------------------------------------------------------------ processes
class Win32Processes : public IProcesses {
 public:
  bool Snapshot(std::vector<std::u16string>* names) override {
    names->clear();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      entry.szExeFile[MAX_PATH - 1] = 0;
      names->emplace_back(reinterpret_cast<const char16_t*>(entry.szExeFile));
    }
    CloseHandle(snapshot);
    return true;
  }
  bool Start(const std::u16string& path) override {
    if (path.empty()) return false;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // The path is the file to run (lpApplicationName), never a command line
    // to be split at its spaces.
    if (!CreateProcessW(W(path), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
  }
  bool WaitForExit(const std::u16string& imageName) override {
    DWORD id = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !id; more = Process32NextW(snapshot, &entry)) {
      entry.szExeFile[MAX_PATH - 1] = 0;
      if (imageName == reinterpret_cast<const char16_t*>(entry.szExeFile)) id = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    HANDLE process = id ? OpenProcess(SYNCHRONIZE, FALSE, id) : nullptr;
    if (!process) return false;
    const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
  }
};

// ------------------------------------------------------- synthetic keys
class Win32Keys : public IKeySynth {
 public:
  void KeyEvent(unsigned char vk, unsigned char scan, std::uint32_t flags) override { keybd_event(vk, scan, flags, 0); }
  WindowHandle ForegroundWindow() override { return FromHwnd(GetForegroundWindow()); }
  void AllowForeground(std::uint32_t processId) override { AllowSetForegroundWindow(processId); }
};

// ---------------------------------------------------------------- trace
// Every line goes three ways: to standard output (what the tests read),
// straight to the handle with one write per line, no buffering to lose when
// the process ends with exit() and no newline translation; to the debugger
// output (DebugView, a debugger), where a program started from Explorer or
// the Run key, which has no standard output, leaves its lines; and to the
// log file when the user turned it on (trace_log_win.h).
class Win32Trace : public ITrace {
 public:
  void Write(const char* utf8, std::size_t length) override {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(out, utf8, static_cast<DWORD>(length), &written, nullptr);
    }
    ToDebugger(utf8, length);
    TraceLogWrite(utf8, length);
  }

 private:
  static void ToDebugger(const char* utf8, std::size_t length) {
    if (length == 0) return;
    wchar_t small[512];
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return;
    if (n < static_cast<int>(std::size(small))) {
      MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), small, n);
      small[n] = L'\0';
      OutputDebugStringW(small);
      return;
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), wide.data(), n);
    OutputDebugStringW(wide.c_str());
  }
};

// -------------------------------------------------------------- strings
class Win32Strings : public IStrings {
 public:
  std::u16string Load(unsigned id) override {
    const wchar_t* text = nullptr;
    // With a zero buffer size LoadStringW gives a pointer into the resource.
    int n = LoadStringW(ResourceModule ? ResourceModule : GetModuleHandleW(nullptr), id,
                        reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || !text) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(n));
  }
  // The shell's comparison: the user's locale, case ignored.
  int CompareNoCase(const char16_t* a, const char16_t* b) override {
    return StrCmpIW(reinterpret_cast<LPCWSTR>(a), reinterpret_cast<LPCWSTR>(b));
  }
  bool OrdinalOrder() const override { return false; }
};

// -------------------------------------------------------------- threads
DWORD WINAPI ThreadTrampoline(LPVOID routine) {
  reinterpret_cast<IThreads::Routine>(routine)();
  return 0;
}

class Win32Threads : public IThreads {
 public:
  std::uintptr_t Start(Routine routine, std::size_t stackSize) override {
    HANDLE h = CreateThread(nullptr, stackSize, ThreadTrampoline, reinterpret_cast<LPVOID>(routine),
                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return reinterpret_cast<std::uintptr_t>(h);
  }
  void Close(std::uintptr_t handle) override {
    if (handle) CloseHandle(reinterpret_cast<HANDLE>(handle));
  }
};

}  // namespace

void SetPhoneEventWindow(WindowHandle window) { PhoneEventWindow = window; }

void InstallWin32Platform() {
  static Win32Registry registry;
  static Win32Ini ini;
  static Win32Events events;
  static KelvaroLibrary handset;
  static Win32Clock clock;
  static Win32Files files;
  static Win32Processes processes;
  static Win32Keys keys;
  static Win32Trace trace;
  static Win32Strings strings;
  static Win32Threads threads;
  Sys.registry = &registry;
  Sys.ini = &ini;
  Sys.events = &events;
  Sys.skype = &Win32SkypeWire();
  Sys.handset = &handset;
  Sys.clock = &clock;
  Sys.files = &files;
  Sys.processes = &processes;
  Sys.keys = &keys;
  Sys.trace = &trace;
  Sys.strings = &strings;
  Sys.threads = &threads;
}

}  // namespace tl
