// The narrow interfaces through which the portable core reaches the platform.
//
// Nothing under core/, config/, skype/, handset/, ui/ and the portable parts of
// app/ and audio/ includes <windows.h>. Everything they need from the system
// comes through the abstract classes below, collected in one process-wide
// `Sys`. The product fills `Sys` with the Win32 implementations in
// platform/win32; native tests and tools fill it with the doubles in
// tests/native/doubles.h (or their own). Whatever is not installed keeps the
// default `Sys` holds from load on: a facility that has nothing and does
// nothing (see PlatformDefaults), so callers never check for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// Opaque handles as the core sees them. On Win32 they carry an HWND / HKEY.
using WindowHandle = std::uintptr_t;

// ---------------------------------------------------------------- registry
// Roots the program uses. Only the current user's hive is ever touched.
enum class RegRoot { CurrentUser };

enum RegType : std::uint32_t { REG_TYPE_NONE = 0, REG_TYPE_SZ = 1, REG_TYPE_BINARY = 3, REG_TYPE_DWORD = 4 };

class IRegistry {
 public:
  virtual ~IRegistry() = default;
  // Opens `path` under `root`, creating it when missing, with full access.
  // Returns 0 and a non-zero handle on success, else a Win32 error code.
  virtual long CreateKey(RegRoot root, const std::u16string& path, std::uintptr_t* handle) = 0;
  // Opens an existing key for writing only (no creation); used for deleting a
  // value from the Run key.
  virtual long OpenKeyForWrite(RegRoot root, const std::u16string& path, std::uintptr_t* handle) = 0;
  // Opens an existing key for reading only (no creation); used where a
  // missing key must stay missing (a portable copy's start-up checks).
  virtual long OpenKeyForRead(RegRoot root, const std::u16string& path, std::uintptr_t* handle) = 0;
  virtual void CloseKey(std::uintptr_t handle) = 0;
  // Reads a value into `buffer` of `*size` bytes. On success returns 0 and sets
  // `*size` to the stored size and `*type`; a value larger than the buffer
  // fails with ERROR_MORE_DATA (234) and copies nothing; a missing value fails
  // with ERROR_FILE_NOT_FOUND (2).
  virtual long QueryValue(std::uintptr_t handle, const std::u16string& name, std::uint32_t* type,
                          void* buffer, std::uint32_t* size) = 0;
  virtual long SetValue(std::uintptr_t handle, const std::u16string& name, std::uint32_t type,
                        const void* data, std::uint32_t size) = 0;
  virtual long DeleteValue(std::uintptr_t handle, const std::u16string& name) = 0;
};

// --------------------------------------------------------------- INI files
// Windows' private-profile reading semantics (GetPrivateProfileIntW /
// GetPrivateProfileStringW); see config/ini_reader.h for the portable one.
class IIniReader {
 public:
  virtual ~IIniReader() = default;
  virtual int ReadInt(const std::u16string& section, const std::u16string& key, int defaultValue,
                      const std::u16string& path) = 0;
  // Copies at most `capacity` - 1 characters; returns the number copied.
  virtual std::size_t ReadString(const std::u16string& section, const std::u16string& key,
                                 const std::u16string& defaultValue, char16_t* out,
                                 std::size_t capacity, const std::u16string& path) = 0;
};

// ----------------------------------------------------------------- events
// Posting to the tray frame and to all top-level windows.
class IEventPoster {
 public:
  virtual ~IEventPoster() = default;
  // PostMessage(MainWindow, WM_PHONE_EVENT, 0, code).
  virtual void PostPhoneEvent(long code) = 0;
  // PostMessage(HWND_BROADCAST, message, wParam, lParam).
  virtual void Broadcast(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// ------------------------------------------------------------- Skype wire
// The synchronous WM_COPYDATA send to Skype's API window, and who owns a window.
class ISkypeWire {
 public:
  virtual ~ISkypeWire() = default;
  // Sends `cbData` bytes at `data` (zero byte included) to `skypeWindow` with
  // wParam = `apiWindow`; returns what the receiving window procedure returned.
  // The send waits at most kSkypeSendTimeoutMs (skype/transport.h), less when
  // the receiver is hung; while it waits, sends made to the caller's own
  // windows are still served. A receiver that did not answer in time, is hung
  // or no longer exists gives 0 and `*answered` = false; else `*answered` =
  // true. `answered` may be null.
  virtual std::intptr_t SendCopyData(WindowHandle skypeWindow, WindowHandle apiWindow,
                                     const void* data, std::uint32_t cbData, bool* answered) = 0;
  // The file name (last path component) of the image of the process that
  // owns `window`; empty when the window or its process cannot be found.
  virtual std::u16string WindowImageName(WindowHandle window) = 0;
  // The id of the process that owns `window` now; 0 when the window does not
  // exist. Window handles are reused, so a handle alone does not say that the
  // window is still the one it was.
  virtual std::uint32_t WindowProcessId(WindowHandle) { return 0; }
};

// --------------------------------------------------------- handset library
// The exports of Kelvaro.dll, one to one.
class IHandsetLibrary {
 public:
  virtual ~IHandsetLibrary() = default;
  virtual void SendID(int vid, int pid) = 0;
  virtual void StartSendMessage(WindowHandle window) = 0;
  virtual unsigned char InitHIDDev() = 0;
  // Starts the library's StaticIO_Thread routine on a new thread of `stackSize`.
  virtual void StartIoThread(std::size_t stackSize) = 0;
  virtual void WriteReport(unsigned char* report16) = 0;
  // The exported input buffer (at least 8 bytes; the library's is 64).
  virtual unsigned char* EP1Return() = 0;
};

// ------------------------------------------------------- clock and sleep
struct LocalTime {
  int year = 1970;  // full year
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0, minute = 0, second = 0;
  int weekday = 4;  // 0 Sunday .. 6 Saturday
};

class IClock {
 public:
  virtual ~IClock() = default;
  // Seconds since the epoch (wall clock); what "the current time" means.
  virtual std::int64_t Now() = 0;
  virtual LocalTime ToLocal(std::int64_t t) = 0;
  virtual void SleepMs(unsigned ms) = 0;
  // A monotonic millisecond counter: for measuring, and for the one wait
  // that is a length of time rather than a count of loop passes (the
  // handset link's wait for an acknowledgement, handset/protocol.h).
  virtual std::uint64_t TickMs() = 0;
  // The wall clock to the millisecond (Now() * 1000 where nothing finer is
  // known), so that a waiter can wake at the next second.
  virtual std::int64_t NowMs() { return Now() * 1000; }

  // The UI loop's wake-up, for the time when it has nothing due: WaitForWake
  // returns after `ms`, or as soon as Wake is called from any thread; true
  // when woken. A Wake that comes while nobody waits ends the next wait at
  // once, so a flag raised just before the wait is not slept through. One
  // thread waits; any thread wakes. Without a wake-up the wait is a sleep.
  virtual bool WaitForWake(unsigned ms) {
    SleepMs(ms);
    return false;
  }
  virtual void Wake() {}

  // Whether the caller's short sleeps need the system's 1 ms timer period:
  // the UI loop says true on each busy pass and false on each idle one. The
  // period (and the Windows 11 opt-out of its throttling) is taken at the
  // first busy pass and given back 5 s after the last one.
  virtual void NeedFinePeriod(bool /*busy*/) {}
};

// ------------------------------------------------------------------- files
class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // Reads at most `maxBytes` bytes of the file; false when it cannot be opened.
  virtual bool ReadFile(const std::u16string& path, std::vector<unsigned char>* out,
                        std::size_t maxBytes) = 0;
  virtual std::u16string CurrentDirectory() = 0;
  virtual std::u16string ModulePath() = 0;  // full path of the running executable
};

// ------------------------------------------------------- glyph rasteriser
// Draws up to four characters at (0,0) of a 16 x 16 one-bit bitmap, black ink
// on an opaque white background, and returns the bitmap as 16 rows of two
// bytes, most significant bit = leftmost pixel, 1 = white (as GDI reads a
// monochrome DIB back).
class IGlyphRasteriser {
 public:
  virtual ~IGlyphRasteriser() = default;
  virtual void Render(const char16_t* text, std::size_t count, unsigned char rows[32]) = 0;
};

// -------------------------------------------------------------- processes
class IProcesses {
 public:
  virtual ~IProcesses() = default;
  // Image file names of all running processes; false when no snapshot could be
  // taken (callers then count every search as "no match").
  virtual bool Snapshot(std::vector<std::u16string>* names) = 0;
  // Starts `path` as the file to run (never split as a command line), with no
  // arguments. Returns false when it could not be started.
  virtual bool Start(const std::u16string& path) = 0;
  // Waits, without waking, until a process whose image file name equals
  // `imageName` (exactly) and that runs now has ended; returns true then.
  // Returns false at once when none runs or it cannot be waited for, and
  // the caller polls instead.
  virtual bool WaitForExit(const std::u16string& /*imageName*/) { return false; }
};

// ---------------------------------------------------------- synthetic keys
class IKeySynth {
 public:
  virtual ~IKeySynth() = default;
  // keybd_event(vk, scan, flags, 0).
  virtual void KeyEvent(unsigned char vk, unsigned char scan, std::uint32_t flags) = 0;
  // The window synthetic keys reach: the foreground window (0 when none).
  virtual WindowHandle ForegroundWindow() { return 0; }
  // Lets process `processId` make its window the foreground window
  // (AllowSetForegroundWindow), as a program that asks another to come
  // forward must.
  virtual void AllowForeground(std::uint32_t) {}
};

// ------------------------------------------------------------------ trace
class ITrace {
 public:
  virtual ~ITrace() = default;
  virtual void Write(const char* utf8, std::size_t length) = 0;
};

// ---------------------------------------------------------- string table
// The program's string resources (LoadStringW on the current resource module),
// and the order in which the user's texts are sorted.
class IStrings {
 public:
  virtual ~IStrings() = default;
  // The string with `id`, or the empty string when there is none.
  virtual std::u16string Load(unsigned id) = 0;
  // Orders two texts as the user expects names to be sorted: negative, 0 or
  // positive, ignoring case. The product uses the system's locale-aware
  // comparison (StrCmpIW). This default, kept by the native doubles and
  // tools, is ordinal (TextCompareI): it folds only ASCII and Latin-1
  // letters and compares code units, so accented letters, punctuation and
  // CJK names sort differently from the product's order.
  virtual int CompareNoCase(const char16_t* a, const char16_t* b);
  // Whether CompareNoCase is that ordinal order. An order of its own says
  // false: the jump by letter then goes by the order instead of by the
  // name's first character.
  virtual bool OrdinalOrder() const { return true; }
};

// ----------------------------------------------------------------- threads
class IThreads {
 public:
  virtual ~IThreads() = default;
  using Routine = void (*)();
  // Starts `routine` on a new thread with `stackSize` bytes of stack; returns
  // an opaque non-zero handle, or 0 on failure.
  virtual std::uintptr_t Start(Routine routine, std::size_t stackSize) = 0;
  // Gives up a handle returned by Start (CloseHandle); the thread runs on.
  virtual void Close(std::uintptr_t handle) = 0;
};

// The mixer, with its records and constants, has a header of its own
// (platform/mixer_api.h).
class IMixerApi;

struct Platform {
  IRegistry* registry = nullptr;
  IIniReader* ini = nullptr;
  IEventPoster* events = nullptr;
  ISkypeWire* skype = nullptr;
  IHandsetLibrary* handset = nullptr;
  IClock* clock = nullptr;
  IFileSystem* files = nullptr;
  IGlyphRasteriser* glyphs = nullptr;
  IProcesses* processes = nullptr;
  IKeySynth* keys = nullptr;
  ITrace* trace = nullptr;
  IStrings* strings = nullptr;
  IThreads* threads = nullptr;
  IMixerApi* mixer = nullptr;
};

// The process-wide platform. Set once at start-up (or by a test fixture)
// before any other thread starts; only read afterwards. It holds
// PlatformDefaults() from load on, before any constructor runs.
extern Platform Sys;

// The facilities in place where nothing else is installed. Each is inert: the
// registry opens no key (error 1), the INI reader gives every default, events,
// keys, the trace and the handset library go nowhere (the library has no input
// buffer and finds no device), the Skype wire reaches no window (0, not
// answered), the clock stands at 0 and its sleeps return at once, no file can
// be read and both directories are empty, the rasteriser leaves the bitmap as
// it was, there is no process snapshot and nothing starts, the string table
// is empty (names in ordinal order), no thread starts, and the mixer has no
// devices: every one of its calls fails (MMSYSERR_ERROR), fills in nothing
// and makes no window, so there is no handset volume and no device name.
const Platform& PlatformDefaults();

// Puts every default back into Sys (a test's clean-up).
void RestorePlatformDefaults();

// Whether a facility is the default rather than a real one. Only for the few
// places where having none means something an inert one would not: no clock
// shows no time and waits for nothing, no library searches for no device, no
// wire leaves the link to Skype as it was.
inline bool IsDefault(const IClock* clock) { return clock == PlatformDefaults().clock; }
inline bool IsDefault(const IHandsetLibrary* handset) { return handset == PlatformDefaults().handset; }
inline bool IsDefault(const ISkypeWire* wire) { return wire == PlatformDefaults().skype; }

// The order of contact names (the list's sort and the jump by letter):
// Sys.strings' comparison (ordinal for the default string table).
int CompareNames(const char16_t* a, const char16_t* b);

}  // namespace tl
