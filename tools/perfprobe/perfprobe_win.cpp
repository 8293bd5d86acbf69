// perfprobe: screen composition with the product's GDI rasteriser, timed with
// QueryPerformanceCounter, with and without the glyph cache; and the real
// length of the UI loop's Sleep(3).
//
//   wine perfprobe.exe screens [ROUNDS]   composition figures, one line a screen
//   wine perfprobe.exe sleep [COUNT]      Sleep(3) as taken, plain and with
//                                         timeBeginPeriod(1)
//   wine perfprobe.exe pass [SECONDS]     the CPU time of the idle UI loop:
//                                         real UiLoopPass calls with the
//                                         Windows clock (time, localtime,
//                                         Sleep), nothing to send, and of
//                                         its parts alone
//   wine perfprobe.exe sort [ROUNDS]      SortContacts over 500 names, with the
//                                         product's name order (StrCmpIW) and
//                                         with the ordinal one of the doubles
//   wine perfprobe.exe link [IMAGES]      the cost of WriteReport: opens the
//                                         handset through Kelvaro.dll beside
//                                         the probe's folder (the emulator must
//                                         be running) and times 66-report
//                                         image transfers
//
// The screens are those of bench/screens_bench.cpp (the same busy world).
// Before timing, each screen is composed without the cache, with a cold cache
// and with a warm one; the pictures must agree byte for byte, and the probe
// ends with status 1 when one does not.
#include <windows.h>
#include <mmsystem.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "bench/bench_world.h"
#include "core/text.h"
#include "handset/handset_state.h"
#include "handset/protocol.h"
#include "handset/screens.h"
#include "skype/model.h"
#include "platform/glyph_cache.h"
#include "platform/platform.h"
#include "platform/win32/glyph_rasteriser_win.h"
#include "res/builtin_strings.h"
#include "ui/ui_loop.h"
#include "ui/ui_state.h"
#include "handset/handset_state.h"
#include "skype/skype_state.h"

#include <mutex>

namespace {

using namespace tl;

class MemoryFiles : public IFileSystem {
 public:
  std::map<std::u16string, std::vector<unsigned char>> files;
  bool ReadFile(const std::u16string& path, std::vector<unsigned char>* out, std::size_t maxBytes) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    out->assign(it->second.begin(), it->second.begin() + std::min(maxBytes, it->second.size()));
    return true;
  }
  std::u16string CurrentDirectory() override { return u"C:\\Tavelink"; }
  std::u16string ModulePath() override { return u"C:\\Tavelink\\Tavelink.exe"; }
};

// Thursday, 17 December 2026, 09:41:05 UTC, as the native benchmark.
class FixedClock : public IClock {
 public:
  std::int64_t Now() override { return 1797500465; }
  LocalTime ToLocal(std::int64_t t) override {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm* tm = std::gmtime(&tt);
    LocalTime lt;
    lt.year = tm->tm_year + 1900, lt.month = tm->tm_mon + 1, lt.day = tm->tm_mday;
    lt.hour = tm->tm_hour, lt.minute = tm->tm_min, lt.second = tm->tm_sec, lt.weekday = tm->tm_wday;
    return lt;
  }
  void SleepMs(unsigned) override {}
  std::uint64_t TickMs() override { return 0; }
};

class BuiltinStrings : public IStrings {
 public:
  std::u16string Load(unsigned id) override {
    const char16_t* s = FindBuiltinString(id);
    return s ? std::u16string(s) : std::u16string();
  }
};

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
  static LARGE_INTEGER f = [] {
    LARGE_INTEGER x;
    QueryPerformanceFrequency(&x);
    return x;
  }();
  return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

std::vector<unsigned char> Compose(IGlyphRasteriser* glyphs, int state) {
  Sys.glyphs = glyphs;
  RenderScreen(static_cast<UiStateValue>(state));
  return std::vector<unsigned char>(Handset.ImageBuffer, Handset.ImageBuffer + kImageBytes);
}

struct Figures {
  double mean_us, p95_us, max_us;
};

Figures Time(IGlyphRasteriser* glyphs, int state, int rounds) {
  Sys.glyphs = glyphs;
  std::vector<double> t;
  t.reserve(rounds);
  for (int i = 0; i < rounds; ++i) {
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    RenderScreen(static_cast<UiStateValue>(state));
    QueryPerformanceCounter(&b);
    t.push_back(Seconds(a, b) * 1e6);
  }
  std::sort(t.begin(), t.end());
  double sum = 0;
  for (double x : t) sum += x;
  return {sum / rounds, t[static_cast<std::size_t>(rounds * 0.95)], t.back()};
}

int Screens(int rounds) {
  MemoryFiles files;
  FixedClock clock;
  BuiltinStrings strings;
  IGlyphRasteriser* gdi = CreateGdiGlyphRasteriser();
  if (!gdi) {
    std::printf("ERROR: no GDI rasteriser\n");
    return 2;
  }
  GlyphCache cache(gdi);
  ResetProcessState();
  Sys.files = &files;
  Sys.clock = &clock;
  Sys.strings = &strings;
  bench::PopulateWorld(clock.Now(), [&](const std::u16string& path, std::vector<unsigned char> bytes) {
    files.files[path] = std::move(bytes);
  });
  int failures = 0;
  std::printf("screen                 gdi_mean_us gdi_p95_us gdi_max_us cached_mean_us cached_p95_us cached_max_us identical\n");
  for (int state : bench::WorldStates()) {
    cache.Clear();
    std::vector<unsigned char> plain = Compose(gdi, state);
    std::vector<unsigned char> plain2 = Compose(gdi, state);
    std::vector<unsigned char> cold = Compose(&cache, state);
    std::vector<unsigned char> warm = Compose(&cache, state);
    // The marquee moves on redraws of a long name; composing each screen the
    // same number of times on both sides keeps them in step.
    bool same = plain == cold && plain2 == warm;
    if (!same) ++failures;
    Figures g = Time(gdi, state, rounds);
    Figures c = Time(&cache, state, rounds);
    std::printf("%-22s %11.1f %10.1f %10.1f %14.1f %13.1f %13.1f %s\n", UiStateName(state), g.mean_us, g.p95_us,
                g.max_us, c.mean_us, c.p95_us, c.max_us, same ? "yes" : "NO");
  }
  std::printf("cache: %llu hits, %llu misses, %u bytes\n", static_cast<unsigned long long>(cache.hits()),
              static_cast<unsigned long long>(cache.misses()), static_cast<unsigned>(sizeof(GlyphCache)));
  std::printf("%s\n", failures ? "RESULT: pictures differ" : "RESULT: identical");
  std::fflush(stdout);
  return failures ? 1 : 0;
}

void SleepRun(const char* label, int count) {
  std::vector<double> t;
  for (int i = 0; i < count; ++i) {
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    Sleep(3);
    QueryPerformanceCounter(&b);
    t.push_back(Seconds(a, b) * 1e3);
  }
  std::sort(t.begin(), t.end());
  double sum = 0;
  for (double x : t) sum += x;
  std::printf("%-22s mean %.3f ms  median %.3f  p95 %.3f  max %.3f\n", label, sum / count, t[count / 2],
              t[static_cast<std::size_t>(count * 0.95)], t.back());
}

int SleepProbe(int count) {
  SleepRun("Sleep(3)", count);
  timeBeginPeriod(1);
  SleepRun("Sleep(3), period 1 ms", count);
  timeEndPeriod(1);
  std::fflush(stdout);
  return 0;
}

int LinkProbe(int images) {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring dir(module);
  dir.resize(dir.find_last_of(L'\\'));
  dir.resize(dir.find_last_of(L'\\'));  // out/testing -> out
  HMODULE lib = LoadLibraryW((dir + L"\\Kelvaro.dll").c_str());
  if (!lib) {
    std::printf("ERROR: no Kelvaro.dll in %ls\n", dir.c_str());
    return 2;
  }
  using InitFn = unsigned char(__stdcall*)();
  using WriteFn = void(__stdcall*)(unsigned char*);
  // Through the generic function type: FARPROC's own differs per width.
  auto init = reinterpret_cast<InitFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "InitHIDDev")));
  auto write = reinterpret_cast<WriteFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "WriteReport")));
  if (!init || !write || !init()) {
    std::printf("ERROR: the handset did not open\n");
    return 2;
  }
  std::vector<double> per;
  unsigned char r[16] = {0xBD, 2, 0};  // backlight off: never acknowledged
  for (int i = 0; i < images; ++i) {
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    for (int k = 0; k < 66; ++k) write(r);
    QueryPerformanceCounter(&b);
    per.push_back(Seconds(a, b) * 1e3);
  }
  std::sort(per.begin(), per.end());
  double sum = 0;
  for (double x : per) sum += x;
  std::printf("66 WriteReport calls: mean %.3f ms  median %.3f  p95 %.3f  max %.3f (%.1f us a report)\n",
              sum / images, per[images / 2], per[static_cast<std::size_t>(images * 0.95)], per.back(),
              sum / images / 66 * 1000);
  std::fflush(stdout);
  return 0;
}

// The product's clock: time(), localtime(), Sleep().
class WindowsClock : public IClock {
 public:
  std::int64_t Now() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  LocalTime ToLocal(std::int64_t t) override {
    LocalTime out;
    std::time_t tt = static_cast<std::time_t>(t);
    if (const std::tm* tm = std::localtime(&tt)) {
      out.year = tm->tm_year + 1900, out.month = tm->tm_mon + 1, out.day = tm->tm_mday;
      out.hour = tm->tm_hour, out.minute = tm->tm_min, out.second = tm->tm_sec, out.weekday = tm->tm_wday;
    }
    return out;
  }
  void SleepMs(unsigned ms) override { Sleep(ms); }
  std::uint64_t TickMs() override { return GetTickCount(); }
};

// Takes every report and command and does nothing with them.
class NullHandset : public IHandsetLibrary {
 public:
  unsigned char ep[64] = {};
  void SendID(int, int) override {}
  void StartSendMessage(WindowHandle) override {}
  unsigned char InitHIDDev() override { return 1; }
  void StartIoThread(std::size_t) override {}
  void WriteReport(unsigned char*) override { ++reports; }
  unsigned char* EP1Return() override { return ep; }
  long reports = 0;
};

double ThreadCpuSeconds() {
  FILETIME c, e, k, u;
  GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
  auto v = [](FILETIME f) { return (static_cast<unsigned long long>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7; };
  return v(k) + v(u);
}

template <class F>
void Part(const char* label, int count, F f) {
  LARGE_INTEGER a, b;
  double c0 = ThreadCpuSeconds();
  QueryPerformanceCounter(&a);
  for (int i = 0; i < count; ++i) f();
  QueryPerformanceCounter(&b);
  double c1 = ThreadCpuSeconds();
  std::printf("%-34s wall %8.2f us  cpu %8.2f us a call\n", label, Seconds(a, b) * 1e6 / count, (c1 - c0) * 1e6 / count);
}

int PassProbe(int seconds) {
  MemoryFiles files;
  WindowsClock clock;
  BuiltinStrings strings;
  NullHandset handset;
  ResetProcessState();
  Sys.files = &files;
  Sys.clock = &clock;
  Sys.strings = &strings;
  Sys.handset = &handset;
  IGlyphRasteriser* gdi = CreateGdiGlyphRasteriser();
  GlyphCache cache(gdi);
  Sys.glyphs = &cache;
  bench::PopulateWorld(clock.Now(), [&](const std::u16string& path, std::vector<unsigned char> bytes) {
    files.files[path] = std::move(bytes);
  });
  bench::QuietLoop(UI_STANDBY);
  Ui.LogoShown = 1;
  Ui.ActivityTimer = 1;
  Model.UserStatus = 1;
  App.MicOn = 1;
  bench::SettleLoop();
  long reports = handset.reports;
  int passes = seconds * 1000 / 3;
  LARGE_INTEGER a, b;
  double c0 = ThreadCpuSeconds();
  QueryPerformanceCounter(&a);
  for (int i = 0; i < passes; ++i) bench::PassAcknowledged();
  QueryPerformanceCounter(&b);
  double c1 = ThreadCpuSeconds();
  double wall = Seconds(a, b);
  std::printf("idle UiLoopPass: %d passes in %.2f s (%.3f ms a pass); thread CPU %.3f s = %.2f %% of one core"
              " (%.1f us a pass); reports written %ld\n",
              passes, wall, wall * 1e3 / passes, c1 - c0, (c1 - c0) / wall * 100, (c1 - c0) * 1e6 / passes,
              handset.reports - reports);
  Part("Sleep(3)", 1000, [] { Sleep(3); });
  Part("Sleep(3), period 1 ms", 1000, [] {
    timeBeginPeriod(1);
    Sleep(3);
    timeEndPeriod(1);
  });
  Part("time()", 100000, [] { volatile auto t = std::time(nullptr); (void)t; });
  Part("GetSystemTimeAsFileTime() / 1e7", 100000, [] {
    FILETIME f;
    GetSystemTimeAsFileTime(&f);
    volatile long long t = ((static_cast<long long>(f.dwHighDateTime) << 32 | f.dwLowDateTime) - 116444736000000000LL) / 10000000;
    (void)t;
  });
  Part("time() + localtime()", 100000, [] {
    std::time_t t = std::time(nullptr);
    volatile int h = std::localtime(&t)->tm_hour;
    (void)h;
  });
  Part("process snapshot (the Skype watcher)", 200, [] {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    }
    CloseHandle(snapshot);
  });
  std::recursive_mutex m;
  Part("recursive_mutex lock + unlock", 100000, [&] {
    m.lock();
    m.unlock();
  });
  Part("UiLoopPass without its Sleep", 100000, [&] {
    // The loop's own work: Sleep(3) replaced by nothing for this row.
    Sys.clock = PlatformDefaults().clock;
    UiLoopPass();
    Sys.clock = &clock;
  });
  std::fflush(stdout);
  return 0;
}

// The product's name order (platform/win32/platform_win.cpp).
class ShellOrderStrings : public BuiltinStrings {
 public:
  int CompareNoCase(const char16_t* a, const char16_t* b) override {
    return StrCmpIW(reinterpret_cast<LPCWSTR>(a), reinterpret_cast<LPCWSTR>(b));
  }
  bool OrdinalOrder() const override { return false; }
};

// A full list of 500 reachable contacts whose names mix Latin, accented,
// punctuated, Chinese and Japanese ones, in a scrambled order; each round
// sorts a fresh copy of it (the selection sort's work does not depend on
// the input order: n(n - 1) / 2 comparisons).
int SortProbe(int rounds) {
  static const char16_t* const kStems[] = {u"Alice", u"bob", u"Émile", u"emma", u"Zoë", u"~tilde", u"李伟",
                                           u"たなか", u"Grace Park", u"o'neil", u"Ørjan", u"张伟", u"佐藤 由紀"};
  constexpr int n = kMaxContacts;
  static char16_t names[n][kHandleChars];
  for (int i = 0; i < n; ++i) {
    int k = (i * 7919) % n;  // scrambled
    std::u16string s = std::u16string(kStems[k % 13]) + u" " + std::u16string(1, static_cast<char16_t>(u'0' + k % 10)) +
                       std::u16string(1, static_cast<char16_t>(u'a' + k / 13 % 26));
    TextCopy(names[i], s);
  }
  BuiltinStrings ordinal;
  ShellOrderStrings shell;
  struct Row {
    const char* what;
    IStrings* strings;
  } rows[] = {{"StrCmpIW (the product)", &shell}, {"ordinal TextCompareI (the doubles)", &ordinal}};
  for (const Row& row : rows) {
    Sys.strings = row.strings;
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) {
      ClearContacts();
      for (int i = 0; i < n; ++i) {
        TextCopy(Model.ContactName[i], names[i]);
        TextCopy(Model.ContactHandle[i], names[i]);
        Model.ContactStatus[i] = 1;
      }
      Model.ContactCount = n;
      LARGE_INTEGER a, b;
      QueryPerformanceCounter(&a);
      SortContacts();
      QueryPerformanceCounter(&b);
      t.push_back(Seconds(a, b) * 1e3);
    }
    std::sort(t.begin(), t.end());
    std::printf("SORT: %s, %d contacts, %d rounds: median %.2f ms, min %.2f ms, max %.2f ms\n", row.what, n, rounds,
                t[t.size() / 2], t.front(), t.back());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring mode = argc > 1 ? argv[1] : L"screens";
  int n = argc > 2 ? _wtoi(argv[2]) : 0;
  if (mode == L"screens") return Screens(n > 0 ? n : 2000);
  if (mode == L"sleep") return SleepProbe(n > 0 ? n : 1000);
  if (mode == L"link") return LinkProbe(n > 0 ? n : 200);
  if (mode == L"pass") return PassProbe(n > 0 ? n : 20);
  if (mode == L"sort") return SortProbe(n > 0 ? n : 20);
  std::printf("usage: perfprobe screens [ROUNDS] | sleep [COUNT] | link [IMAGES] | pass [SECONDS] | sort [ROUNDS]\n");
  return 2;
}
