// The Windows clock's timers: a 1 ms timer period and the Windows 11
// timer-resolution throttling opted out of while the UI loop is busy, sleeps
// on a high-resolution waitable timer where the system has them
// (platform/timer_resolution.h has the rules), and the UI loop's wake-up
// event.
#pragma once

namespace tl {

// Learns how the clock sleeps and traces it; call once at start, after the
// trace is installed. FollowLoopPace takes or gives back the period for the
// UI loop's busy and idle passes. ReleaseTimerResolution gives back what is
// held (Exit calls it); a process that ends otherwise has its request dropped
// by the system.
void InstallTimerResolution();
void FollowLoopPace(bool busy);
void ReleaseTimerResolution();

// The UI loop's wake-up (IClock::WaitForWake and Wake): an auto-reset event.
bool WaitForLoopWake(unsigned ms);
void WakeLoop();

// Sleeps `ms` milliseconds: on this thread's high-resolution timer when the
// system has them, else Sleep (which the raised period makes 1 ms exact).
void TimerSleep(unsigned ms);

}  // namespace tl
