// The Skype wire: the WM_COPYDATA send to Skype's API window, bounded in
// time, and the image name of the process behind a window.
//
// The send is SendMessageTimeout with SMTO_ABORTIFHUNG: a Skype that stops
// answering costs its senders kSkypeSendTimeoutMs once (nothing at all when
// the system already counts it as hung), instead of holding the sender, and
// with it StateLock and the handset, for as long as Skype hangs. SMTO_BLOCK is
// never used: while the sender waits, Skype's own sends to ApiWindow (a Skype
// that answers from inside the send) must still be served on this thread.
#include "skype/transport.h"

#include "platform/win32/win32_platform.h"

#include <tlhelp32.h>

namespace tl {
namespace {

class Win32SkypeWireImpl : public ISkypeWire {
 public:
  std::intptr_t SendCopyData(WindowHandle skypeWindow, WindowHandle apiWindow, const void* data,
                             std::uint32_t cbData, bool* answered) override {
    COPYDATASTRUCT cds = {};
    cds.dwData = 0;
    cds.cbData = cbData;
    cds.lpData = const_cast<void*>(data);
    DWORD_PTR result = 0;
    LRESULT ok = SendMessageTimeoutW(ToHwnd(skypeWindow), WM_COPYDATA, static_cast<WPARAM>(apiWindow),
                                     reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                     kSkypeSendTimeoutMs, &result);
    if (answered) *answered = ok != 0;
    return ok != 0 ? static_cast<std::intptr_t>(result) : 0;
  }

  std::uint32_t WindowProcessId(WindowHandle window) override {
    DWORD pid = 0;
    if (window == 0 || GetWindowThreadProcessId(ToHwnd(window), &pid) == 0) return 0;
    return pid;
  }

  // From a process snapshot, as the Skype watcher sees the processes: the
  // entry's image file name is what it compares with "Skype.exe".
  std::u16string WindowImageName(WindowHandle window) override {
    DWORD pid = 0;
    if (window == 0 || GetWindowThreadProcessId(ToHwnd(window), &pid) == 0 || pid == 0) return std::u16string();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return std::u16string();
    std::u16string name;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      if (entry.th32ProcessID != pid) continue;
      entry.szExeFile[MAX_PATH - 1] = 0;
      name = reinterpret_cast<const char16_t*>(entry.szExeFile);
      break;
    }
    CloseHandle(snapshot);
    std::size_t slash = name.find_last_of(u"\\/");
    return slash == std::u16string::npos ? name : name.substr(slash + 1);
  }
};

}  // namespace

ISkypeWire& Win32SkypeWire() {
  static Win32SkypeWireImpl wire;
  return wire;
}

}  // namespace tl
