// The process-list searches and the three small worker threads that watch
// for Skype, start it, and wait for the handset. Portable: everything goes
// through Sys (processes, registry, handset library, events, clock).
#pragma once

#include <string>

namespace tl {

// Each takes a fresh snapshot; a snapshot that cannot be taken is no match.
int IsSkypeRunning();  // the peer's image ("Skype.exe" unless configured, app/peer.h), exact
int IsShellRunning();  // "EXPLORER.EXE", case ignored
// 1 as soon as a second process with the program's own image name (exact)
// is seen, else 0.
int CountOwnInstances();
// The last component of the running executable's path.
std::u16string OwnImageName();

// Thread bodies. SkypeWatchThread and the thread started by
// StartDeviceWaitThread never return while the condition they wait for does
// not come; SkypeLauncherThread starts the peer (PeerPath) once and returns.
void SkypeWatchThread();
void SkypeLauncherThread();
void DeviceWaitThread();

// One poll of the Skype watcher: sets the flags, then posts 7 or 6 when the
// state changed. Returns the event posted, 0 for none.
long SkypeWatchPoll();
// One round of the watcher's thread: a poll, then, while Skype runs, a wait
// for its end, else (or when it cannot be waited for) a second's sleep.
void SkypeWatchStep();

// Stack sizes of the worker threads.
constexpr unsigned kWorkerStack = 0x20000;  // 128 KiB
constexpr unsigned kUiLoopStack = 0x10000;  // 64 KiB

// Start the threads on Sys.threads and close their handles (nothing joins
// them); each returns whether a thread was started. StartDeviceWaitThread
// starts none while another DeviceWaitThread is still waiting.
bool StartSkypeWatchThread();
bool StartSkypeLauncherThread();
bool StartDeviceWaitThread();

}  // namespace tl
