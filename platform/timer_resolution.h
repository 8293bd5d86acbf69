// What the Windows clock asks of the system so that the program's short
// sleeps (the UI loop's 3 ms, the 1, 10 and 100 ms pauses) last what they say.
//
// A Windows Sleep ends on a system timer tick, 15.625 ms unless the process
// asks for a finer one; since Windows 11 that request is ignored for a
// process whose windows are all hidden (a tray program) unless the process
// opts out of that power throttling. So the clock adapter, once at start:
//   1. asks for a 1 ms timer period (timeBeginPeriod, clamped to what the
//      timer device offers); it helps every wait in the process, the handset
//      library's and the Skype transport's included;
//   2. opts out of the timer-resolution throttling, where the system has the
//      call (looked up at run time; older systems have no such throttling);
//   3. notes whether high-resolution waitable timers exist (Windows 10 1803
//      and later); when they do, the clock's sleeps wait on one of those, which
//      are exact to well under a millisecond whatever the period.
// At Exit it gives the period back. This class holds those decisions and the
// trace lines; the system calls sit behind ITimerSystem, so that the rules
// are tested natively.
#pragma once

namespace tl {

class ITimerSystem {
 public:
  virtual ~ITimerSystem() = default;
  // timeGetDevCaps: the shortest and longest periods the timer device offers.
  virtual bool PeriodRange(unsigned* shortest, unsigned* longest) = 0;
  // timeBeginPeriod / timeEndPeriod; Begin is true when the system took it.
  virtual bool BeginPeriod(unsigned ms) = 0;
  virtual void EndPeriod(unsigned ms) = 0;
  // SetProcessInformation(ProcessPowerThrottling) with the timer-resolution
  // bit in the control mask and the state mask clear.
  enum class OptOut { Done, Refused, Missing };
  virtual OptOut IgnoreTimerResolutionThrottling(unsigned long* error) = 0;
  // True when a high-resolution waitable timer can be made here.
  virtual bool HighResolutionTimers() = 0;
};

// The period asked for: 1 ms, or the device's shortest when that is longer;
// 1 when the device's range is unknown.
unsigned ChooseTimerPeriod(bool known, unsigned shortest, unsigned longest);

class TimerResolution {
 public:
  explicit TimerResolution(ITimerSystem& system) : system_(system) {}
  // Makes the requests (once; a second call does nothing) and traces them.
  void Acquire();
  // Gives back the period if one was granted (once) and traces it.
  void Release();
  bool HighResolution() const { return highResolution_; }
  unsigned Period() const { return granted_; }

 private:
  ITimerSystem& system_;
  bool acquired_ = false;
  bool highResolution_ = false;
  unsigned granted_ = 0;  // 0: no period held
};

}  // namespace tl
