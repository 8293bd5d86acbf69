#include "platform/platform.h"

#include "core/text.h"
#include "platform/mixer_api.h"

namespace tl {

int IStrings::CompareNoCase(const char16_t* a, const char16_t* b) { return TextCompareI(a, b); }

namespace {

// The inert facilities. Their objects are constant-initialised, so Sys holds
// them before any constructor of any file runs.

class NoRegistry : public IRegistry {
 public:
  // ERROR_INVALID_FUNCTION: there is no registry to open a key in.
  long CreateKey(RegRoot, const std::u16string&, std::uintptr_t* handle) override { return Refuse(handle); }
  long OpenKeyForWrite(RegRoot, const std::u16string&, std::uintptr_t* handle) override { return Refuse(handle); }
  long OpenKeyForRead(RegRoot, const std::u16string&, std::uintptr_t* handle) override { return Refuse(handle); }
  void CloseKey(std::uintptr_t) override {}
  // ERROR_INVALID_HANDLE: no key was ever opened here.
  long QueryValue(std::uintptr_t, const std::u16string&, std::uint32_t*, void*, std::uint32_t*) override { return 6; }
  long SetValue(std::uintptr_t, const std::u16string&, std::uint32_t, const void*, std::uint32_t) override { return 6; }
  long DeleteValue(std::uintptr_t, const std::u16string&) override { return 6; }

 private:
  // Writes the handle unconditionally, so it must not be null; the 0 keeps a caller from holding a
  // stale key after the failure.
  static long Refuse(std::uintptr_t* handle) {
    *handle = 0;
    return 1;
  }
};

class NoIni : public IIniReader {
 public:
  int ReadInt(const std::u16string&, const std::u16string&, int defaultValue, const std::u16string&) override {
    return defaultValue;
  }
  std::size_t ReadString(const std::u16string&, const std::u16string&, const std::u16string& defaultValue,
                         char16_t* out, std::size_t capacity, const std::u16string&) override {
    return TextCopy(out, capacity, defaultValue);
  }
};

class NoEvents : public IEventPoster {
 public:
  void PostPhoneEvent(long) override {}
  void Broadcast(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
};

class NoSkypeWire : public ISkypeWire {
 public:
  std::intptr_t SendCopyData(WindowHandle, WindowHandle, const void*, std::uint32_t, bool* answered) override {
    // A window procedure may itself return 0, so this flag is what tells silence from an answer.
    if (answered) *answered = false;
    return 0;
  }
  std::u16string WindowImageName(WindowHandle) override { return std::u16string(); }
};

class NoHandsetLibrary : public IHandsetLibrary {
 public:
  void SendID(int, int) override {}
  void StartSendMessage(WindowHandle) override {}
  unsigned char InitHIDDev() override { return 0; }
  void StartIoThread(std::size_t) override {}
  void WriteReport(unsigned char*) override {}
  unsigned char* EP1Return() override { return nullptr; }
};

class NoClock : public IClock {
 public:
  // The inherited NowMs gives 0 as well, and the inherited WaitForWake returns false at once
  // through SleepMs. A loop that waits for this time to advance would never end.
  std::int64_t Now() override { return 0; }
  LocalTime ToLocal(std::int64_t) override { return LocalTime{}; }
  void SleepMs(unsigned) override {}
  std::uint64_t TickMs() override { return 0; }
};

class NoFiles : public IFileSystem {
 public:
  // The output vector is left untouched, so only the result tells that nothing was read.
  bool ReadFile(const std::u16string&, std::vector<unsigned char>*, std::size_t) override { return false; }
  std::u16string CurrentDirectory() override { return std::u16string(); }
  std::u16string ModulePath() override { return std::u16string(); }
};

class NoGlyphs : public IGlyphRasteriser {
 public:
  // The rows keep what the caller put there, so they need a value before the call.
  void Render(const char16_t*, std::size_t, unsigned char[32]) override {}
};

class NoProcesses : public IProcesses {
 public:
  bool Snapshot(std::vector<std::u16string>*) override { return false; }
  bool Start(const std::u16string&) override { return false; }
};

class NoKeys : public IKeySynth {
 public:
  void KeyEvent(unsigned char, unsigned char, std::uint32_t) override {}
};

class NoTrace : public ITrace {
 public:
  void Write(const char*, std::size_t) override {}
};

// CompareNoCase and OrdinalOrder are inherited, so the two agree on the ordinal order.
class NoStrings : public IStrings {
 public:
  std::u16string Load(unsigned) override { return std::u16string(); }
};

class NoThreads : public IThreads {
 public:
  std::uintptr_t Start(Routine, std::size_t) override { return 0; }
  void Close(std::uintptr_t) override {}
};

class NoMixer : public IMixerApi {
 public:
  unsigned DeviceCount() override { return 0; }
  unsigned DeviceName(unsigned, char16_t[32]) override { return kMmError; }
  unsigned CheckWaveMapper(std::uint32_t*) override { return kMmError; }
  WindowHandle CreateNotifyWindow() override { return 0; }
  void DestroyNotifyWindow(WindowHandle) override {}
  unsigned Open(unsigned, WindowHandle, MixerHandle*) override { return kMmError; }
  void Close(MixerHandle) override {}
  unsigned LineByComponent(MixerHandle, std::uint32_t, MixerLine*) override { return kMmError; }
  unsigned ControlByType(MixerHandle, std::uint32_t, std::uint32_t, MixerControl*) override { return kMmError; }
  unsigned AllControls(MixerHandle, std::uint32_t, std::uint32_t, std::vector<MixerControl>*) override {
    return kMmError;
  }
  unsigned GetValues(MixerHandle, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*) override {
    return kMmError;
  }
  unsigned SetValues(MixerHandle, std::uint32_t, std::uint32_t, std::uint32_t, const std::uint32_t*) override {
    return kMmError;
  }
};

constinit NoRegistry noRegistry;
constinit NoIni noIni;
constinit NoEvents noEvents;
constinit NoSkypeWire noSkypeWire;
constinit NoHandsetLibrary noHandsetLibrary;
constinit NoClock noClock;
constinit NoFiles noFiles;
constinit NoGlyphs noGlyphs;
constinit NoProcesses noProcesses;
constinit NoKeys noKeys;
constinit NoTrace noTrace;
constinit NoStrings noStrings;
constinit NoThreads noThreads;
constinit NoMixer noMixer;

constexpr Platform kDefaults{&noRegistry, &noIni,       &noEvents, &noSkypeWire, &noHandsetLibrary,
                             &noClock,    &noFiles,     &noGlyphs, &noProcesses, &noKeys,
                             &noTrace,    &noStrings,   &noThreads, &noMixer};

}  // namespace

constinit Platform Sys = kDefaults;

// Refers to the constant table and not to Sys, so address comparisons hold after Sys has changed.
const Platform& PlatformDefaults() { return kDefaults; }

// Copies pointers only: facilities installed before are not destroyed and remain their owner's to
// free.
void RestorePlatformDefaults() { Sys = kDefaults; }

int CompareNames(const char16_t* a, const char16_t* b) { return Sys.strings->CompareNoCase(a, b); }

}  // namespace tl
