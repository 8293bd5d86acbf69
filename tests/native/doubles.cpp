#include "tests/native/doubles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "app/frame_services.h"
#include "res/builtin_strings.h"

namespace tl::test {

// ------------------------------------------------------------- registry
std::u16string FakeRegistry::Fold(std::u16string path) {
  // Folds ASCII letters only, then drops trailing backslashes, so u"software\\Tavelink\\" and
  // u"SOFTWARE\\tavelink" name one key. Value names are not folded and must match in case.
  for (auto& c : path)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

long FakeRegistry::CreateKey(RegRoot, const std::u16string& path, std::uintptr_t* handle) {
  ++opens;
  if (failOpen) return 5;  // ERROR_ACCESS_DENIED
  std::u16string key = Fold(path);
  // Indexing makes an empty key if there is none and leaves an existing key's values alone. The
  // root plays no part, so equal paths under different roots share one key.
  keys[key];
  *handle = next_++;
  open_[*handle] = key;
  return 0;
}

long FakeRegistry::OpenKeyForWrite(RegRoot, const std::u16string& path, std::uintptr_t* handle) {
  if (failOpen) return 5;
  std::u16string key = Fold(path);
  // 2 is ERROR_FILE_NOT_FOUND: unlike CreateKey, this never makes the key, and it does not count
  // in opens.
  if (!keys.count(key)) return 2;
  *handle = next_++;
  open_[*handle] = key;
  return 0;
}

void FakeRegistry::CloseKey(std::uintptr_t handle) { open_.erase(handle); }

long FakeRegistry::QueryValue(std::uintptr_t handle, const std::u16string& name, std::uint32_t* type,
                              void* buffer, std::uint32_t* size) {
  auto k = open_.find(handle);
  if (k == open_.end()) return 6;  // ERROR_INVALID_HANDLE
  auto& values = keys[k->second];
  auto v = values.find(name);
  if (v == values.end()) return 2;
  if (type) *type = v->second.type;
  // Too small a buffer stays untouched and the needed size is reported, so the caller can retry: a
  // DWORD asked for with *size 2 gives 234 and *size 4. The type is already filled in by then.
  if (v->second.bytes.size() > *size) {
    *size = static_cast<std::uint32_t>(v->second.bytes.size());
    return 234;  // ERROR_MORE_DATA
  }
  // An empty vector's data() may be null, which memcpy must not be given even for a length of
  // zero.
  if (!v->second.bytes.empty()) std::memcpy(buffer, v->second.bytes.data(), v->second.bytes.size());
  *size = static_cast<std::uint32_t>(v->second.bytes.size());
  return 0;
}

long FakeRegistry::SetValue(std::uintptr_t handle, const std::u16string& name, std::uint32_t type,
                            const void* data, std::uint32_t size) {
  auto k = open_.find(handle);
  if (k == open_.end()) return 6;
  auto* p = static_cast<const unsigned char*>(data);
  keys[k->second][name] = Value{type, std::vector<unsigned char>(p, p + size)};
  return 0;
}

long FakeRegistry::DeleteValue(std::uintptr_t handle, const std::u16string& name) {
  auto k = open_.find(handle);
  if (k == open_.end()) return 6;
  return keys[k->second].erase(name) ? 0 : 2;
}

// Stores the value little-endian, as Windows does: 0x12345678 becomes the bytes 78 56 34 12.
void FakeRegistry::PutDword(const std::u16string& path, const std::u16string& name, std::uint32_t v) {
  PutRaw(path, name, REG_TYPE_DWORD,
         {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 24)});
}

void FakeRegistry::PutString(const std::u16string& path, const std::u16string& name, const std::u16string& v) {
  std::vector<unsigned char> bytes;
  for (char16_t c : v) bytes.push_back(static_cast<unsigned char>(c)), bytes.push_back(static_cast<unsigned char>(c >> 8));
  // The terminator is part of the stored data, so u"AB" takes six bytes: 41 00 42 00 00 00.
  bytes.push_back(0), bytes.push_back(0);
  PutRaw(path, name, REG_TYPE_SZ, bytes);
}

void FakeRegistry::PutRaw(const std::u16string& path, const std::u16string& name, std::uint32_t type,
                          std::vector<unsigned char> bytes) {
  keys[Fold(path)][name] = Value{type, std::move(bytes)};
}

bool FakeRegistry::Has(const std::u16string& path, const std::u16string& name) const {
  auto k = keys.find(Fold(path));
  return k != keys.end() && k->second.count(name);
}

std::uint32_t FakeRegistry::GetDword(const std::u16string& path, const std::u16string& name) const {
  // at() throws std::out_of_range when the key or value is missing, so a test asks Has first if
  // absence is possible. A value shorter than four bytes reads as if its high bytes were zero.
  const auto& b = keys.at(Fold(path)).at(name).bytes;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && i < b.size(); ++i) v |= static_cast<std::uint32_t>(b[i]) << (8 * i);
  return v;
}

std::u16string FakeRegistry::GetString(const std::u16string& path, const std::u16string& name) const {
  const auto& b = keys.at(Fold(path)).at(name).bytes;
  std::u16string s;
  // Takes whole UTF-16 units only, so an odd last byte is dropped; the text ends at the first zero
  // unit or at the end of the data.
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    char16_t c = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

// ------------------------------------------------------------------ files
bool FakeFiles::ReadFile(const std::u16string& path, std::vector<unsigned char>* out, std::size_t maxBytes) {
  auto f = files.find(path);
  if (f == files.end()) return false;
  // A file longer than maxBytes is cut to that length and still counts as a successful read.
  out->assign(f->second.begin(), f->second.begin() + static_cast<std::ptrdiff_t>(std::min(maxBytes, f->second.size())));
  return true;
}

// ---------------------------------------------------------------- clock
LocalTime VirtualClock::ToLocal(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.weekday = tm.tm_wday;
  return lt;
}

void VirtualClock::Set(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  epochMs = static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

bool VirtualClock::WaitForWake(unsigned ms) {
  ++waits;
  const std::int64_t end = WaitEndUs(ms);
  constexpr std::int64_t kSliceUs = kWaitSliceMs * 1000;
  for (;;) {
    // Testing the flag before the time lets a pending Wake end even a wait of 0 ms, and the
    // exchange consumes it, so one Wake ends one wait.
    if (woken_.exchange(false)) {
      ++wokenWaits;
      return true;
    }
    // The time is read afresh for each slice because the hook may advance the clock itself. An
    // undisturbed 10 ms wait goes by as 3, 3, 3 and 1 ms.
    const std::int64_t left = end - WaitNowUs();
    if (left <= 0) return false;
    WaitSlice(left < kSliceUs ? left : kSliceUs);
  }
}

std::int64_t TickClock::WaitEndUs(unsigned ms) {
  // A wait's time-out ends on a tick, as a sleep does; only a wake is exact.
  std::int64_t to = NowUs() + static_cast<std::int64_t>(ms) * 1000;
  // Rounds up to a multiple of tickUs: with a tick of 15625, an end at 11000 us moves to 15625,
  // while one already on a tick stays.
  if (tickUs > 0 && ms > 0) to = (to + tickUs - 1) / tickUs * tickUs;
  return to;
}

void TickClock::WaitSlice(std::int64_t us) {
  // Advances directly and not through SleepMs, which would round every slice up to a tick. The
  // hook's milliseconds are rounded up, so a last slice of 625 us is reported as 1 and not 0.
  AdvanceUs(us);
  sleptUs += static_cast<std::uint64_t>(us);
  sleptMs = sleptUs / 1000;
  if (onSleep) onSleep(static_cast<unsigned>((us + 999) / 1000));
}

void TickClock::NeedFinePeriod(bool busy) {
  // The period's decision comes back through TickSystem, whose BeginPeriod and EndPeriod switch
  // tickUs between the fine and coarse tick.
  if (followsPeriod) period_.Follow(busy, static_cast<std::uint64_t>(NowUs() / 1000));
}

bool TickClock::TickSystem::PeriodRange(unsigned* shortest, unsigned* longest) {
  *shortest = static_cast<unsigned>(clock_.fineTickUs / 1000);
  *longest = 1000000;
  return true;
}

bool TickClock::TickSystem::BeginPeriod(unsigned) {
  clock_.tickUs = clock_.fineTickUs;
  return true;
}

void TickClock::TickSystem::EndPeriod(unsigned) { clock_.tickUs = clock_.coarseTickUs; }

void TickClock::SleepMs(unsigned ms) {
  const std::int64_t from = NowUs();
  std::int64_t to = from + static_cast<std::int64_t>(ms) * 1000;
  if (tickUs > 0 && ms > 0) to = (to + tickUs - 1) / tickUs * tickUs;
  SetUs(to);
  // Counts the time that really passed, rounding included, whereas the hook gets the milliseconds
  // asked for. Summing in microseconds keeps fractions from being lost in sleptMs.
  sleptUs += static_cast<std::uint64_t>(to - from);
  sleptMs = sleptUs / 1000;
  if (onSleep) onSleep(ms);
}

std::int64_t RealClock::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

LocalTime RealClock::ToLocal(std::int64_t t) {
  VirtualClock utc;  // the same UTC conversion
  return utc.ToLocal(t);
}

void RealClock::SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::int64_t RealClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool RealClock::WaitForWake(unsigned ms) {
  std::unique_lock<std::mutex> g(wakeLock_);
  // The predicate covers spurious wake-ups and a Wake that came before the wait. Clearing the flag
  // under the same lock merges several Wakes into one.
  const bool woken = wakeSignal_.wait_for(g, std::chrono::milliseconds(ms), [this] { return woken_; });
  woken_ = false;
  return woken;
}

void RealClock::Wake() {
  {
    std::lock_guard<std::mutex> g(wakeLock_);
    woken_ = true;
  }
  wakeSignal_.notify_one();
}

std::uint64_t RealClock::TickMs() {
  // The steady clock is unaffected by changes to the wall clock; its zero is arbitrary, so only
  // differences between ticks mean anything.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

bool FakeProcesses::WaitForExit(const std::u16string& imageName) {
  {
    std::lock_guard<std::mutex> g(mutex);
    if (!waitable || snapshotFails || std::find(names.begin(), names.end(), imageName) == names.end())
      return false;
    ++waits;
  }
  // Runs with the mutex free, so the hook can lock it to change names.
  if (onWait) onWait();
  return true;
}

// ----------------------------------------------------------- Skype wire
std::intptr_t RecordingSkypeWire::SendCopyData(WindowHandle, WindowHandle, const void* data, std::uint32_t cbData,
                                               bool* answered) {
  std::string text(static_cast<const char*>(data), cbData);
  if (!text.empty() && text.back() == '\0') text.pop_back();
  std::function<void(const std::string&)> hook;
  bool hung;
  {
    // Everything needed later is copied under the lock, since the hook may call Take or send
    // another command, and std::mutex cannot be locked twice by one thread. A hung Skype still
    // records the command but never runs the hook.
    std::lock_guard<std::mutex> g(mutex);
    sent.push_back(text);
    hook = onSend;
    hung = !answers;
  }
  if (answered) *answered = !hung;
  if (hung) return 0;
  if (hook) hook(text);
  return result;
}

std::u16string RecordingSkypeWire::WindowImageName(WindowHandle window) {
  std::lock_guard<std::mutex> g(mutex);
  auto it = images.find(window);
  return it != images.end() ? it->second : imageName;
}

std::uint32_t RecordingSkypeWire::WindowProcessId(WindowHandle window) {
  std::lock_guard<std::mutex> g(mutex);
  if (window == 0) return 0;
  auto it = processIds.find(window);
  return it != processIds.end() ? it->second : processId;
}

std::vector<std::string> RecordingSkypeWire::Take() {
  std::lock_guard<std::mutex> g(mutex);
  std::vector<std::string> out;
  // The swap empties sent, so each command is handed out once and the next Take returns only newer
  // ones.
  out.swap(sent);
  return out;
}

// ------------------------------------------------------------------ trace
void CapturingTrace::Write(const char* s, std::size_t n) {
  std::lock_guard<std::mutex> g(mutex);
  text.append(s, n);
  if (echo) std::fwrite(s, 1, n, stdout);
}

// --------------------------------------------------------- string table
std::u16string TableStrings::Load(unsigned id) {
  auto o = overrides.find(id);
  // An override wins even when it is empty; an id found in neither place loads as an empty string.
  if (o != overrides.end()) return o->second;
  const char16_t* s = FindBuiltinString(id);
  return s ? std::u16string(s) : std::u16string();
}

// ---------------------------------------------------------------- glyphs
std::uint16_t PatternGlyphs::Column(char16_t c, int column) {
  if (c == u' ') return 0;
  // A frame around the cell's ink area with the code's bits inside, so that
  // different characters and columns differ.
  unsigned v = (static_cast<unsigned>(c) * 2654435761u) >> (column % 16);
  // 0x8001 inks rows 0 and 15, and fourteen bits of the code's pattern fill rows 1 to 14, so every
  // column of a character other than a space has ink.
  return static_cast<std::uint16_t>(0x8001u | ((v & 0x3FFFu) << 1));
}

void PatternGlyphs::Render(const char16_t* text, std::size_t count, unsigned char rows[32]) {
  calls.emplace_back(text, count);
  // White background: every bit 1.
  std::memset(rows, 0xFF, 32);
  int x = 0;
  for (std::size_t i = 0; i < count && x < 16; ++i) {
    char16_t c = text[i];
    if (!c) break;
    int width = c >= 384 ? 16 : 8;
    // Drawing stops at column 16: after a narrow character a wide one shows only its left 8
    // columns, and after a wide one nothing more fits.
    for (int col = 0; col < width && x < 16; ++col, ++x) {
      std::uint16_t bits = Column(c, col);
      for (int row = 0; row < 16; ++row) {
        // Ink clears a bit, leftmost pixel in the high bit: x 10, row 3 is byte 3 * 2 + 1 = 7,
        // mask 0x20.
        if (bits & (1u << row)) rows[row * 2 + x / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
      }
    }
  }
}

// ---------------------------------------------------------------- platform
TestPlatform::TestPlatform() {
  // The mixer has no double among the members, so it is taken from the platform defaults.
  ResetProcessState();
  Sys.registry = &registry;
  Sys.ini = &ini;
  Sys.events = &events;
  Sys.skype = &skype;
  Sys.handset = &handset;
  Sys.clock = &clock;
  Sys.files = &files;
  Sys.glyphs = &glyphs;
  Sys.processes = &processes;
  Sys.keys = &keys;
  Sys.trace = &trace;
  Sys.strings = &strings;
  Sys.threads = &threads;
  Sys.mixer = PlatformDefaults().mixer;
  FrameServices = nullptr;
}

TestPlatform::~TestPlatform() {
  // The members are destroyed right after this body, so Sys must stop pointing at them here. As
  // Sys is shared, two TestPlatforms must not be alive at once.
  RestorePlatformDefaults();
  FrameServices = nullptr;
}

}  // namespace tl::test
