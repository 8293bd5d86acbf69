// Windows timers for the clock adapter: timeBeginPeriod / timeEndPeriod
// (winmm, imported), SetProcessInformation and CreateWaitableTimerExW
// (looked up at run time, so that systems without them still start the
// program), and one high-resolution waitable timer per sleeping thread.
#include "platform/win32/timer_win.h"

#include <windows.h>
#include <mmsystem.h>

#include <mutex>

#include "core/trace.h"
#include "platform/timer_resolution.h"

namespace tl {
namespace {

// Newer than the headers' target system; the values are the system's.
constexpr DWORD kHighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr int kProcessPowerThrottling = 4;          // PROCESS_INFORMATION_CLASS
constexpr ULONG kThrottlingVersion = 1;             // PROCESS_POWER_THROTTLING_CURRENT_VERSION
constexpr ULONG kIgnoreTimerResolution = 0x4;       // PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION

struct PowerThrottlingState {
  ULONG Version;
  ULONG ControlMask;
  ULONG StateMask;
};

using SetProcessInformationFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
using CreateWaitableTimerExWFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);

// A kernel32 export by name, or null on a system that lacks it.
template <typename Fn>
Fn Kernel32(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC p = kernel ? GetProcAddress(kernel, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

CreateWaitableTimerExWFn CreateTimerEx = nullptr;

HANDLE NewHighResolutionTimer() {
  return CreateTimerEx ? CreateTimerEx(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS) : nullptr;
}

class Win32TimerSystem : public ITimerSystem {
 public:
  bool PeriodRange(unsigned* shortest, unsigned* longest) override {
    TIMECAPS caps = {};
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
    *shortest = caps.wPeriodMin;
    *longest = caps.wPeriodMax;
    return true;
  }
  bool BeginPeriod(unsigned ms) override { return timeBeginPeriod(ms) == TIMERR_NOERROR; }
  void EndPeriod(unsigned ms) override { timeEndPeriod(ms); }
  OptOut IgnoreTimerResolutionThrottling(unsigned long* error) override {
    auto set = Kernel32<SetProcessInformationFn>("SetProcessInformation");
    if (!set) return OptOut::Missing;
    // Control mask: this process decides about timer resolution itself;
    // state mask clear: it is never throttled.
    PowerThrottlingState state = {kThrottlingVersion, kIgnoreTimerResolution, 0};
    if (set(GetCurrentProcess(), kProcessPowerThrottling, &state, sizeof state)) return OptOut::Done;
    *error = GetLastError();
    return OptOut::Refused;
  }
  void RestoreTimerResolutionThrottling() override {
    // Both masks clear: the system manages the throttling again.
    if (auto set = Kernel32<SetProcessInformationFn>("SetProcessInformation")) {
      PowerThrottlingState state = {kThrottlingVersion, 0, 0};
      set(GetCurrentProcess(), kProcessPowerThrottling, &state, sizeof state);
    }
  }
  bool HighResolutionTimers() override {
    CreateTimerEx = Kernel32<CreateWaitableTimerExWFn>("CreateWaitableTimerExW");
    HANDLE probe = NewHighResolutionTimer();
    if (!probe) {
      CreateTimerEx = nullptr;  // an older system refuses the flag
      return false;
    }
    CloseHandle(probe);
    return true;
  }
};

Win32TimerSystem TimerSystem;
TimerResolution Timers(TimerSystem);
std::mutex TimersLock;  // the UI loop follows its pace, Exit gives back
DWORD TimerSlot = TLS_OUT_OF_INDEXES;  // this thread's timer handle

HANDLE ThreadTimer() {
  if (TimerSlot == TLS_OUT_OF_INDEXES) return nullptr;
  auto timer = static_cast<HANDLE>(TlsGetValue(TimerSlot));
  if (!timer && (timer = NewHighResolutionTimer())) TlsSetValue(TimerSlot, timer);
  return timer;
}

// A thread's end, from the loader: its timer goes with it (the device-wait
// threads come and go). Nothing is done at the process's end, when other
// threads may have died holding locks; the system drops a process's period
// request when it ends, however it ends.
void NTAPI TimerTlsCallback(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_DETACH && TimerSlot != TLS_OUT_OF_INDEXES) {
    if (auto timer = static_cast<HANDLE>(TlsGetValue(TimerSlot))) CloseHandle(timer);
  }
}

}  // namespace

void InstallTimerResolution() {
  std::lock_guard<std::mutex> g(TimersLock);
  Timers.Install();
  if (Timers.HighResolution()) TimerSlot = TlsAlloc();
}

void FollowLoopPace(bool busy) {
  std::lock_guard<std::mutex> g(TimersLock);
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  Timers.Follow(busy, static_cast<std::uint64_t>(now.QuadPart) * 1000 / static_cast<std::uint64_t>(frequency.QuadPart));
}

void ReleaseTimerResolution() {
  std::lock_guard<std::mutex> g(TimersLock);
  if (Timers.Release()) Trace("TIMER: period released (exit)\n");
}

namespace {

// Made before any thread can wait or wake (static initialisation); lives as
// long as the process.
const HANDLE LoopWakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);

}  // namespace

bool WaitForLoopWake(unsigned ms) {
  if (!LoopWakeEvent) {
    TimerSleep(ms);
    return false;
  }
  return WaitForSingleObject(LoopWakeEvent, ms) == WAIT_OBJECT_0;
}

void WakeLoop() {
  if (LoopWakeEvent) SetEvent(LoopWakeEvent);
}

void TimerSleep(unsigned ms) {
  HANDLE timer = ms ? ThreadTimer() : nullptr;
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;  // relative, 100 ns units
  if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
      WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0)
    return;
  Sleep(ms);
}

}  // namespace tl

// The loader calls the callbacks in this section at every thread's start and
// end.
extern "C" {
__attribute__((section(".CRT$XLT"), used)) PIMAGE_TLS_CALLBACK TavelinkTimerTlsCallback = tl::TimerTlsCallback;
}
