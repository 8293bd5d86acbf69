/*
 * Decides when the process holds a fine timer period and the throttling opt-out. Follow is fed
 * each pass of the loop and calls Acquire or Release when the state must change. The held flag
 * covers the whole attempt, while the granted period and the opt-out are recorded separately, so
 * that Release undoes just what succeeded.
 */
#include "platform/timer_resolution.h"

#include "core/trace.h"

namespace tl {

unsigned ChooseTimerPeriod(bool known, unsigned shortest, unsigned longest) {
  // A range of 1 to 1000 gives 1, and 5 to 1000 gives 5; a zero or reversed range counts as
  // unknown.
  if (!known || shortest == 0 || longest < shortest) return 1;
  return shortest > 1 ? shortest : 1;
}

void TimerResolution::Install() {
  if (installed_) return;
  installed_ = true;
  highResolution_ = system_.HighResolutionTimers();
  Trace("TIMER: sleeps on %s\n", highResolution_ ? "a high-resolution waitable timer" : "Sleep");
}

void TimerResolution::Acquire() {
  Install();
  if (held_) return;
  // Set even if the system refuses, so a refusal is not retried on every busy pass.
  held_ = true;
  const bool tell = !answered_;
  answered_ = true;
  unsigned shortest = 0, longest = 0;
  bool known = system_.PeriodRange(&shortest, &longest);
  asked_ = ChooseTimerPeriod(known, shortest, longest);
  if (system_.BeginPeriod(asked_)) {
    granted_ = asked_;
    if (tell) Trace("TIMER: timeBeginPeriod(%u) granted\n", asked_);
  } else if (tell) {
    Trace("TIMER: timeBeginPeriod(%u) refused\n", asked_);
  }
  unsigned long error = 0;
  const ITimerSystem::OptOut optOut = system_.IgnoreTimerResolutionThrottling(&error);
  optedOut_ = optOut == ITimerSystem::OptOut::Done;
  if (!tell) return;
  switch (optOut) {
    case ITimerSystem::OptOut::Done: Trace("TIMER: timer-resolution throttling off\n"); break;
    case ITimerSystem::OptOut::Refused: Trace("TIMER: timer-resolution throttling opt-out refused (error %lu)\n", error); break;
    case ITimerSystem::OptOut::Missing: Trace("TIMER: no SetProcessInformation, no throttling to opt out of\n"); break;
  }
}

bool TimerResolution::Release() {
  if (!held_) return false;
  held_ = false;
  if (granted_ != 0) {
    system_.EndPeriod(granted_);
    granted_ = 0;
  }
  if (optedOut_) system_.RestoreTimerResolutionThrottling();
  optedOut_ = false;
  return true;
}

void TimerResolution::Follow(bool busy, std::uint64_t nowMs) {
  if (busy) {
    lastBusyMs_ = nowMs;
    if (held_) return;
    Acquire();
    Trace("TIMER: %u ms period taken (busy)\n", asked_);
  } else if (held_ && nowMs - lastBusyMs_ >= kIdleHoldMs) {
    Release();
    Trace("TIMER: %u ms period released (idle)\n", asked_);
  }
}

}  // namespace tl
