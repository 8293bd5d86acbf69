// What the Windows clock asks of the system so that the program's short
// sleeps (the UI loop's 3 ms, the 1, 10 and 100 ms pauses) last what they say,
// and only while they matter.
//
// A Windows Sleep ends on a system timer tick, 15.625 ms unless the process
// asks for a finer one; since Windows 11 that request is ignored for a
// process whose windows are all hidden (a tray program) unless the process
// opts out of that power throttling. A fine tick keeps the processor out of
// its deep idle states, so it is held only while the UI loop is busy:
//   1. at start the clock learns whether high-resolution waitable timers
//      exist (Windows 10 1803 and later); when they do, the clock's sleeps
//      wait on one of those, which are exact to well under a millisecond
//      whatever the period;
//   2. at the loop's first busy pass it asks for a 1 ms timer period
//      (timeBeginPeriod, clamped to what the timer device offers; it also
//      serves the direct Sleep calls of the handset library and the Skype
//      transport) and opts out of the timer-resolution throttling, where the
//      system has the call (looked up at run time);
//   3. 5 s after the loop's last busy pass it gives both back; the next busy
//      pass takes them again. Exit gives back what is still held.
// This class holds those decisions and the trace lines; the system calls sit
// behind ITimerSystem, so that the rules are tested natively.
#pragma once

#include <cstdint>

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
  // The same call with both masks clear: the system decides again.
  virtual void RestoreTimerResolutionThrottling() = 0;
  // True when a high-resolution waitable timer can be made here.
  virtual bool HighResolutionTimers() = 0;
};

// The period asked for: 1 ms, or the device's shortest when that is longer;
// 1 when the device's range is unknown.
unsigned ChooseTimerPeriod(bool known, unsigned shortest, unsigned longest);

class TimerResolution {
 public:
  // How long the period is kept after the loop's last busy pass: a key's
  // screens, a call's lines and the loading steps come in bursts, and a
  // period taken and given back on every one would cost more than it saves.
  static constexpr std::uint64_t kIdleHoldMs = 5000;

  explicit TimerResolution(ITimerSystem& system) : system_(system) {}
  // Learns how the clock sleeps (once) and traces it.
  void Install();
  // Takes the period and the opt-out (nothing while they are held); the
  // system's answers are traced the first time.
  void Acquire();
  // Gives back the period if one was granted and the opt-out if it was made;
  // true when something was held.
  bool Release();
  // One pass of the UI loop at `nowMs` (monotonic): a busy pass takes what is
  // not held, an idle pass gives it back once kIdleHoldMs have passed since
  // the last busy one. Each change is traced once.
  void Follow(bool busy, std::uint64_t nowMs);
  bool Held() const { return held_; }
  bool HighResolution() const { return highResolution_; }
  unsigned Period() const { return granted_; }

 private:
  ITimerSystem& system_;
  bool installed_ = false;
  bool answered_ = false;  // the system's answers have been traced
  bool held_ = false;
  bool optedOut_ = false;
  bool highResolution_ = false;
  unsigned granted_ = 0;  // 0: no period held
  unsigned asked_ = 1;
  std::uint64_t lastBusyMs_ = 0;
};

}  // namespace tl
