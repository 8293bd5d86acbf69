#include "platform/timer_resolution.h"

#include "core/trace.h"

namespace tl {

unsigned ChooseTimerPeriod(bool known, unsigned shortest, unsigned longest) {
  if (!known || shortest == 0 || longest < shortest) return 1;
  return shortest > 1 ? shortest : 1;
}

void TimerResolution::Acquire() {
  if (acquired_) return;
  acquired_ = true;
  unsigned shortest = 0, longest = 0;
  bool known = system_.PeriodRange(&shortest, &longest);
  unsigned period = ChooseTimerPeriod(known, shortest, longest);
  if (system_.BeginPeriod(period)) {
    granted_ = period;
    Trace("TIMER: timeBeginPeriod(%u) granted\n", period);
  } else {
    Trace("TIMER: timeBeginPeriod(%u) refused\n", period);
  }
  unsigned long error = 0;
  switch (system_.IgnoreTimerResolutionThrottling(&error)) {
    case ITimerSystem::OptOut::Done: Trace("TIMER: timer-resolution throttling off\n"); break;
    case ITimerSystem::OptOut::Refused: Trace("TIMER: timer-resolution throttling opt-out refused (error %lu)\n", error); break;
    case ITimerSystem::OptOut::Missing: Trace("TIMER: no SetProcessInformation, no throttling to opt out of\n"); break;
  }
  highResolution_ = system_.HighResolutionTimers();
  Trace("TIMER: sleeps on %s\n", highResolution_ ? "a high-resolution waitable timer" : "Sleep");
}

void TimerResolution::Release() {
  if (granted_ == 0) return;
  system_.EndPeriod(granted_);
  Trace("TIMER: timeEndPeriod(%u) released\n", granted_);
  granted_ = 0;
}

}  // namespace tl
