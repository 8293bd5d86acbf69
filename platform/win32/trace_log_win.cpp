// The optional log file of the trace lines (trace_log_win.h).
#include "platform/win32/trace_log_win.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "res/version.h"

namespace tl {

namespace {

// The program's registry key (string 10001); read directly, because the first
// trace line may come before the configuration store is set up.
constexpr const wchar_t* kProgramKey = L"software\\Tavelink";
constexpr DWORD kDefaultLimitKiB = 1024;
constexpr DWORD kMinimumLimitKiB = 16;
constexpr DWORD kMaximumLimitKiB = 256 * 1024;

DWORD ReadDword(const wchar_t* name, DWORD fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return fallback;
  DWORD type = 0, value = 0, size = sizeof(value);
  LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) ? value : fallback;
}

class TraceLog {
 public:
  TraceLog() { InitializeCriticalSection(&lock_); }

  void Write(const char* text, std::size_t length) {
    EnterCriticalSection(&lock_);
    if (!decided_) Decide();
    if (file_ != INVALID_HANDLE_VALUE) Append(text, length);
    LeaveCriticalSection(&lock_);
  }

 private:
  // Once per process: the log's switch and cap, the folder and the file.
  void Decide() {
    decided_ = true;
    if (ReadDword(L"LogFile", 0) != 1) return;
    DWORD kib = ReadDword(L"LogFileLimit", kDefaultLimitKiB);
    if (kib < kMinimumLimitKiB) kib = kMinimumLimitKiB;
    if (kib > kMaximumLimitKiB) kib = kMaximumLimitKiB;
    limit_ = static_cast<ULONGLONG>(kib) * 1024;

    wchar_t base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base)))
      return;
    folder_ = std::wstring(base) + L"\\Tavelink";
    CreateDirectoryW(folder_.c_str(), nullptr);
    path_ = folder_ + L"\\Tavelink.log";
    old_ = folder_ + L"\\Tavelink.old.log";
    if (!Open()) return;
    char header[160];
    int n = std::snprintf(header, sizeof header, "--- Tavelink %s, process %lu, log limit %lu KiB\r\n",
                          TAVELINK_VERSION_TEXT, static_cast<unsigned long>(GetCurrentProcessId()),
                          static_cast<unsigned long>(kib));
    if (n > 0) Append(header, static_cast<std::size_t>(n));
  }

  bool Open() {
    // Shared for reading, writing and renaming: a second copy of the program
    // (which ends at once) and a viewer may have the file open too.
    file_ = CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    size_ = GetFileSizeEx(file_, &size) ? static_cast<ULONGLONG>(size.QuadPart) : 0;
    atLineStart_ = true;
    return true;
  }

  void Rotate() {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    MoveFileExW(path_.c_str(), old_.c_str(), MOVEFILE_REPLACE_EXISTING);
    // When the move failed (the old file is held open elsewhere) the current
    // file is emptied instead, so that the cap still holds.
    if (GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileW(path_.c_str());
    Open();
  }

  void Append(const char* text, std::size_t length) {
    // A line longer than a quarter of the cap is cut there.
    const std::size_t most = static_cast<std::size_t>(limit_ / 4);
    if (length > most) length = most;
    char stamp[32];
    int stampLength = 0;
    if (atLineStart_) {
      SYSTEMTIME t;
      GetLocalTime(&t);
      stampLength = std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", t.wYear, t.wMonth,
                                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
      if (stampLength < 0) stampLength = 0;
    }
    if (size_ + stampLength + length > limit_) {
      Rotate();
      if (file_ == INVALID_HANDLE_VALUE) return;
    }
    DWORD written = 0;
    if (stampLength > 0 && WriteFile(file_, stamp, static_cast<DWORD>(stampLength), &written, nullptr))
      size_ += written;
    if (length > 0 && WriteFile(file_, text, static_cast<DWORD>(length), &written, nullptr)) size_ += written;
    atLineStart_ = length > 0 && text[length - 1] == '\n';
  }

  CRITICAL_SECTION lock_;
  bool decided_ = false;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  ULONGLONG limit_ = 0;
  ULONGLONG size_ = 0;
  bool atLineStart_ = true;
  std::wstring folder_, path_, old_;
};

// Never destroyed: threads still write while exit() runs the destructors.
TraceLog& Log() {
  static TraceLog* log = new TraceLog;
  return *log;
}

}  // namespace

void TraceLogWrite(const char* utf8, std::size_t length) { Log().Write(utf8, length); }

}  // namespace tl
