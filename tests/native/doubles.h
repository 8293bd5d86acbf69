// Test doubles of the platform interfaces, shared by every native test.
//
// `TestPlatform` owns one of each and installs them in Sys; its constructor
// also returns every subsystem's state to load-time values, so each test starts
// from a fresh process, and its destructor puts the platform defaults back. Doubles record what the core did (commands sent to
// Skype, reports written to the handset, key events, trace lines) so that tests
// assert on behaviour seen from outside.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "config/ini_reader.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/timer_resolution.h"

namespace tl::test {

// ------------------------------------------------------------- registry
class FakeRegistry : public IRegistry {
 public:
  struct Value {
    std::uint32_t type = REG_TYPE_SZ;
    std::vector<unsigned char> bytes;
    bool operator==(const Value&) const = default;
  };
  // key path (folded to lower case, without trailing backslash) -> values
  std::map<std::u16string, std::map<std::u16string, Value>> keys;
  bool failOpen = false;
  int opens = 0;

  static std::u16string Fold(std::u16string path);

  long CreateKey(RegRoot, const std::u16string& path, std::uintptr_t* handle) override;
  long OpenKeyForWrite(RegRoot, const std::u16string& path, std::uintptr_t* handle) override;
  long OpenKeyForRead(RegRoot root, const std::u16string& path, std::uintptr_t* handle) override {
    return OpenKeyForWrite(root, path, handle);  // the fake has no access rights
  }
  void CloseKey(std::uintptr_t handle) override;
  long QueryValue(std::uintptr_t handle, const std::u16string& name, std::uint32_t* type, void* buffer,
                  std::uint32_t* size) override;
  long SetValue(std::uintptr_t handle, const std::u16string& name, std::uint32_t type, const void* data,
                std::uint32_t size) override;
  long DeleteValue(std::uintptr_t handle, const std::u16string& name) override;

  // Convenience for tests (path such as u"software\\Tavelink\\").
  void PutDword(const std::u16string& path, const std::u16string& name, std::uint32_t v);
  void PutString(const std::u16string& path, const std::u16string& name, const std::u16string& v);
  void PutRaw(const std::u16string& path, const std::u16string& name, std::uint32_t type,
              std::vector<unsigned char> bytes);
  bool Has(const std::u16string& path, const std::u16string& name) const;
  std::uint32_t GetDword(const std::u16string& path, const std::u16string& name) const;
  std::u16string GetString(const std::u16string& path, const std::u16string& name) const;

 private:
  std::map<std::uintptr_t, std::u16string> open_;
  std::uintptr_t next_ = 1;
};

// ------------------------------------------------------------------ files
class FakeFiles : public IFileSystem {
 public:
  std::map<std::u16string, std::vector<unsigned char>> files;  // exact path -> bytes
  std::u16string currentDirectory = u"C:\\Tavelink";
  std::u16string modulePath = u"C:\\Tavelink\\Tavelink.exe";

  void Put(const std::u16string& path, const std::string& bytes) {
    files[path] = std::vector<unsigned char>(bytes.begin(), bytes.end());
  }
  void Put(const std::u16string& path, std::vector<unsigned char> bytes) { files[path] = std::move(bytes); }
  bool ReadFile(const std::u16string& path, std::vector<unsigned char>* out, std::size_t maxBytes) override;
  std::u16string CurrentDirectory() override { return currentDirectory; }
  std::u16string ModulePath() override { return modulePath; }
};

// ---------------------------------------------------------------- clock
// Virtual time: SleepMs advances it and runs the idle hook (which a scenario
// uses to deliver Skype's replies while the core "waits").
class VirtualClock : public IClock {
 public:
  std::int64_t epochMs = 1797500000000;  // 2026-12-18 ... UTC, a Friday
  std::uint64_t sleptMs = 0;
  std::function<void(unsigned)> onSleep;

  std::int64_t Now() override { return epochMs / 1000; }
  LocalTime ToLocal(std::int64_t t) override;  // UTC
  void SleepMs(unsigned ms) override {
    epochMs += ms;
    sleptMs += ms;
    if (onSleep) onSleep(ms);
  }
  std::uint64_t TickMs() override { return static_cast<std::uint64_t>(epochMs); }
  std::int64_t NowMs() override { return epochMs; }
  void Advance(std::int64_t ms) { epochMs += ms; }

  // The UI loop's wake-up in virtual time. The world acts only in the sleep
  // hook, so a wait goes by in slices of kWaitSliceMs, each a SleepMs (hook
  // included); a Wake from a hook, or one that came before the wait, ends it
  // at once, as the real event does. A raiser that forgets to wake leaves
  // the wait running to its time-out: a second later, plain in virtual time.
  static constexpr unsigned kWaitSliceMs = 3;
  std::uint64_t waits = 0;        // waits begun
  std::uint64_t wokenWaits = 0;   // of them, ended by a Wake
  bool WaitForWake(unsigned ms) override;
  void Wake() override { woken_ = true; }
  // Whether a Wake is pending (no wait has taken it yet).
  bool WakePending() const { return woken_; }
  // Sets the wall clock to a UTC date and time.
  void Set(int year, int month, int day, int hour, int minute, int second);

 protected:
  // The time a wait reads, where a wait of `ms` from now ends when nobody
  // wakes it, and one slice of it (exact: a wake is no timer tick), all in
  // microseconds.
  virtual std::int64_t WaitNowUs() { return epochMs * 1000; }
  virtual std::int64_t WaitEndUs(unsigned ms) { return (epochMs + ms) * 1000; }
  virtual void WaitSlice(std::int64_t us) { SleepMs(static_cast<unsigned>(us / 1000)); }

 private:
  std::atomic<bool> woken_{false};
};

// Virtual time kept to the microsecond whose sleeps end on a system timer
// tick, as a Windows Sleep does: a sleep of n ms ends at the first tick at or
// after n ms from now. `tickUs` 15625 is Windows' default tick, 1000 a 1 ms
// timer period, 0 an exact sleep (Wine's Sleep, a high-resolution waitable
// timer, VirtualClock). Ticks fall on multiples of `tickUs` of the time;
// epochMs follows the microseconds. Install it with Sys.clock = &clock.
class TickClock : public VirtualClock {
 public:
  std::int64_t tickUs = 15625;
  std::uint64_t sleptUs = 0;

  std::int64_t NowUs() const { return epochMs * 1000 + fractionUs_; }
  void SetUs(std::int64_t us) {
    epochMs = us / 1000;
    fractionUs_ = us % 1000;
  }
  // Time that passes without a sleep: work, a report on its way to the device.
  void AdvanceUs(std::int64_t us) { SetUs(NowUs() + us); }
  void SleepMs(unsigned ms) override;

  // With `followsPeriod`, the tick follows the UI loop's pace as the Windows
  // clock's timer period does (platform/timer_resolution.h, the same rules):
  // `fineTickUs` while the period is held, `coarseTickUs` (the system's
  // default tick) from 5 s after the last busy pass. Without it `tickUs`
  // stays as set.
  bool followsPeriod = false;
  std::int64_t fineTickUs = 1000, coarseTickUs = 15625;
  void NeedFinePeriod(bool busy) override;
  bool FinePeriodHeld() const { return period_.Held(); }

 protected:
  std::int64_t WaitNowUs() override { return NowUs(); }
  std::int64_t WaitEndUs(unsigned ms) override;
  void WaitSlice(std::int64_t us) override;

 private:
  // The period's system calls, as the tick they give.
  class TickSystem : public ITimerSystem {
   public:
    explicit TickSystem(TickClock& clock) : clock_(clock) {}
    bool PeriodRange(unsigned* shortest, unsigned* longest) override;
    bool BeginPeriod(unsigned ms) override;
    void EndPeriod(unsigned ms) override;
    OptOut IgnoreTimerResolutionThrottling(unsigned long*) override { return OptOut::Done; }
    void RestoreTimerResolutionThrottling() override {}
    bool HighResolutionTimers() override { return false; }

   private:
    TickClock& clock_;
  };
  std::int64_t fractionUs_ = 0;
  TickSystem periodSystem_{*this};
  TimerResolution period_{periodSystem_};
};

// Wall-clock time (UTC) and real sleeps, safe to use from every thread: for
// the tests that run the loop on real threads.
class RealClock : public IClock {
 public:
  std::int64_t Now() override;
  std::int64_t NowMs() override;
  LocalTime ToLocal(std::int64_t t) override;
  void SleepMs(unsigned ms) override;
  std::uint64_t TickMs() override;
  bool WaitForWake(unsigned ms) override;
  void Wake() override;

 private:
  std::mutex wakeLock_;
  std::condition_variable wakeSignal_;
  bool woken_ = false;
};

// ----------------------------------------------------------- Skype wire
// Records every command sent (decoded to UTF-8, terminator stripped) and
// returns `result` (1 = Skype took it); with `answers` false Skype is hung:
// the command is recorded, the result is 0 and not answered. Every window
// belongs to a process of `imageName`, except those in `images`, and every
// window but 0 to the process `processId`, except those in `processIds`.
class RecordingSkypeWire : public ISkypeWire {
 public:
  std::vector<std::string> sent;
  std::intptr_t result = 1;
  bool answers = true;
  std::u16string imageName = u"Skype.exe";
  std::map<WindowHandle, std::u16string> images;
  std::uint32_t processId = 4242;
  std::map<WindowHandle, std::uint32_t> processIds;
  std::function<void(const std::string&)> onSend;  // e.g. queue a reply
  std::mutex mutex;

  std::intptr_t SendCopyData(WindowHandle, WindowHandle, const void* data, std::uint32_t cbData,
                             bool* answered) override;
  std::u16string WindowImageName(WindowHandle window) override;
  std::uint32_t WindowProcessId(WindowHandle window) override;
  std::vector<std::string> Take();
};

// ------------------------------------------------------ handset library
class RecordingHandsetLibrary : public IHandsetLibrary {
 public:
  struct Report {
    unsigned char bytes[16];
  };
  std::vector<Report> reports;
  unsigned char ep1[64] = {};
  int vid = -1, pid = -1;
  WindowHandle window = 0;
  unsigned char initResult = 0;
  int initCalls = 0, ioThreads = 0;

  void SendID(int v, int p) override { vid = v, pid = p; }
  void StartSendMessage(WindowHandle w) override { window = w; }
  unsigned char InitHIDDev() override { ++initCalls; return initResult; }
  void StartIoThread(std::size_t) override { ++ioThreads; }
  void WriteReport(unsigned char* report16) override {
    Report r;
    std::memcpy(r.bytes, report16, 16);
    reports.push_back(r);
  }
  unsigned char* EP1Return() override { return ep1; }
};

// ---------------------------------------------------------- event poster
class RecordingEvents : public IEventPoster {
 public:
  std::vector<long> phoneEvents;
  struct BroadcastRecord {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  std::vector<BroadcastRecord> broadcasts;
  std::mutex mutex;
  void PostPhoneEvent(long code) override {
    std::lock_guard<std::mutex> g(mutex);
    phoneEvents.push_back(code);
  }
  void Broadcast(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override {
    std::lock_guard<std::mutex> g(mutex);
    broadcasts.push_back({m, w, l});
  }
};

// ------------------------------------------------------------- processes
class FakeProcesses : public IProcesses {
 public:
  std::vector<std::u16string> names = {u"explorer.exe"};
  bool snapshotFails = false;
  std::vector<std::u16string> started;
  bool startResult = true;
  std::mutex mutex;
  bool Snapshot(std::vector<std::u16string>* out) override {
    std::lock_guard<std::mutex> g(mutex);
    if (snapshotFails) return false;
    *out = names;
    return true;
  }
  bool Start(const std::u16string& path) override {
    std::lock_guard<std::mutex> g(mutex);
    started.push_back(path);
    return startResult;
  }
  // With `waitable`, waiting for a running process's end is possible: the
  // wait is counted and `onWait` (e.g. the process ends) runs in it.
  bool waitable = false;
  int waits = 0;
  std::function<void()> onWait;
  bool WaitForExit(const std::u16string& imageName) override;
};

// -------------------------------------------------------- synthetic keys
class RecordingKeys : public IKeySynth {
 public:
  struct Event {
    unsigned char vk, scan;
    std::uint32_t flags;
    bool operator==(const Event&) const = default;
  };
  std::vector<Event> events;
  // The window in front (its process: RecordingSkypeWire's rules), and the
  // processes allowed to come forward, in order.
  WindowHandle foreground = 0xF06;
  std::vector<std::uint32_t> allowed;
  void KeyEvent(unsigned char vk, unsigned char scan, std::uint32_t flags) override {
    events.push_back({vk, scan, flags});
  }
  WindowHandle ForegroundWindow() override { return foreground; }
  void AllowForeground(std::uint32_t processId) override { allowed.push_back(processId); }
};

// ------------------------------------------------------------------ trace
class CapturingTrace : public ITrace {
 public:
  std::string text;
  bool echo = false;
  std::mutex mutex;
  void Write(const char* s, std::size_t n) override;
  bool Contains(const std::string& needle) {
    std::lock_guard<std::mutex> g(mutex);
    return text.find(needle) != std::string::npos;
  }
};

// --------------------------------------------------------- string table
// The program's own string table (the same source the resource script is
// built from), with overrides for a test.
class TableStrings : public IStrings {
 public:
  std::map<unsigned, std::u16string> overrides;
  std::u16string Load(unsigned id) override;
};

// A string table whose name order is not the ordinal one, as the system's
// locale-aware comparison is not: case ignored (ASCII), and punctuation
// ahead of every letter and digit ("~tilde" before "Alice"). Tests that the
// core sorts and searches by the platform's order install it in Sys.strings.
class SymbolsFirstStrings : public TableStrings {
 public:
  int CompareNoCase(const char16_t* a, const char16_t* b) override {
    for (;; ++a, ++b) {
      std::uint32_t x = Key(*a), y = Key(*b);
      if (x != y) return x < y ? -1 : 1;
      if (!x) return 0;
    }
  }
  bool OrdinalOrder() const override { return false; }

 private:
  static std::uint32_t Key(char16_t c) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    bool word = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c >= 0x80;
    return word ? 0x10000u + c : c;
  }
};

// ---------------------------------------------------------------- glyphs
// A deterministic stand-in for the font: each character's cell is a pattern
// derived from its code (narrow characters 8 columns, wide 16), so composition
// rules can be checked without a font.
class PatternGlyphs : public IGlyphRasteriser {
 public:
  std::vector<std::u16string> calls;
  void Render(const char16_t* text, std::size_t count, unsigned char rows[32]) override;
  // The column pattern PatternGlyphs draws for `c` (bit k of the result is
  // row k of the column), for assertions.
  static std::uint16_t Column(char16_t c, int column);
};

// --------------------------------------------------------------- threads
class RecordingThreads : public IThreads {
 public:
  struct Started {
    Routine routine;
    std::size_t stackSize;
  };
  std::vector<Started> started;
  std::vector<std::uintptr_t> closed;  // handles given back, in order
  std::uintptr_t Start(Routine routine, std::size_t stackSize) override {
    started.push_back({routine, stackSize});
    return started.size();
  }
  void Close(std::uintptr_t handle) override { closed.push_back(handle); }
};

// ---------------------------------------------------------------- platform
struct TestPlatform {
  FakeRegistry registry;
  IniReader ini;
  RecordingEvents events;
  RecordingSkypeWire skype;
  RecordingHandsetLibrary handset;
  VirtualClock clock;
  FakeFiles files;
  PatternGlyphs glyphs;
  FakeProcesses processes;
  RecordingKeys keys;
  CapturingTrace trace;
  TableStrings strings;
  RecordingThreads threads;

  TestPlatform();
  ~TestPlatform();
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;
};

// The program's registry key path as the tests write it.
inline const std::u16string kProgramKey = u"software\\Tavelink\\";

}  // namespace tl::test
