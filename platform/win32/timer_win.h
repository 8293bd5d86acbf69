// The Windows clock's timers: a 1 ms timer period for the program's lifetime,
// the Windows 11 timer-resolution throttling opted out of, and sleeps on a
// high-resolution waitable timer where the system has them
// (platform/timer_resolution.h has the rules).
#pragma once

namespace tl {

// Makes the requests and traces them; call once at start, after the trace is
// installed. ReleaseTimerResolution gives the period back (Exit calls it);
// a process that ends otherwise has its request dropped by the system.
void InstallTimerResolution();
void ReleaseTimerResolution();

// Sleeps `ms` milliseconds: on this thread's high-resolution timer when the
// system has them, else Sleep (which the raised period makes 1 ms exact).
void TimerSleep(unsigned ms);

}  // namespace tl
