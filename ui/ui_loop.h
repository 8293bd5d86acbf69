// The UI loop: the one thread that owns the handset's behaviour over time.
// The product runs UiLoopThread on its own thread; tests drive UiLoopStart and
// UiLoopPass under a virtual clock, pass by pass.
#pragma once

namespace tl {

// Thread body: UiLoopStart, then UiLoopPass until it returns false, then the
// exit sequence.
void UiLoopThread();
// The thread's start sequence (trace, first screen, discover, settings, key
// tone, contrastlow, ClearCalls, the waits for attach and online, protocol).
void UiLoopStart();
// One pass (sleep 3 ms, or wait while nothing is due; then everything under
// StateLock). Returns false when ExitRequested was seen (the exit sequence
// has not run yet).
bool UiLoopPass();
// True when a pass would do nothing but what the clock brings once a second:
// no flag, request, paced step or counter the pass serves is raised. Run
// with StateLock held.
bool NothingDue();
// Hands Skype's devices back and sends the closing reports.
void UiLoopExit();
// The contact-loading step of a pass, run with StateLock held: a requested
// reload first (after a 100 ms pause), then the first that is due of the
// loading watchdog's reload request, the buddy-status pass, a name step, the
// new call's partner query, the missed call's partner query, a status step.
void ContactLoading();

void UiReset();
// Asks the loop to draw the current screen on its next pass.
void RequestRedraw();
void ShowVolume(int level);
void ShowContrastScreen(int level);

}  // namespace tl
