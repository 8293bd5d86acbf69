// The process-wide state shared by the tray frame, the UI loop, the Skype
// window procedure and the watcher threads, and the one lock that guards the
// handset and Skype state.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "config/settings.h"
#include "core/state.h"
#include "platform/platform.h"

namespace tl {

// Guards the handset and Skype state shared by the dispatcher, the UI loop and
// the Skype window procedure. Recursive like a Win32 critical section: the key
// handlers run inside the dispatcher's hold and call senders that may re-enter.
extern std::recursive_mutex StateLock;
using StateGuard = std::lock_guard<std::recursive_mutex>;

struct AppState {
  // The tray frame's window; written once at frame creation before any worker
  // thread starts, only read afterwards.
  WindowHandle MainWindow = 0;
  // A process named "Skype.exe" exists (start-up check, then the watcher).
  std::atomic<std::int32_t> SkypeRunning{0};
  // Skype.exe has disappeared since the UI loop last looked; 1 at load because
  // Skype has not been seen yet. The watcher sets it, the UI loop clears it.
  std::atomic<std::uint8_t> SkypeLost{1};
  // The user chose Exit; the UI loop ends when it sees it.
  std::atomic<std::uint8_t> ExitRequested{0};
  // The UI loop must reset the handset user interface; 1 so that the first
  // pass resets.
  std::atomic<std::int32_t> ResetRequested{1};
  // 0 English, 1 Simplified Chinese, 2 Traditional Chinese, 6 Japanese.
  std::atomic<std::int16_t> LanguageIndex{cfg::kDefaultLanguage};
  // The folder that holds TavelinkCFG.ini and the data folders. Written in
  // frame construction before any thread starts.
  char16_t ProgramFolder[cfg::kProgramFolderChars] = {};
  // LCD contrast value and the value at contrast-slider position 0.
  std::atomic<std::int32_t> ContrastLevel{cfg::kDefaultContrast};
  std::atomic<std::int32_t> ContrastLow{20};
  // 1 while the microphone is not muted.
  std::atomic<std::uint8_t> MicOn{1};
  // A DeviceWaitThread is waiting for the handset: set when one is started,
  // cleared by it once the handset is open. At most one waits at a time.
  std::atomic<std::uint8_t> DeviceWaitRunning{0};
};

extern AppState App;

// Tells the UI loop that something it serves was raised. A loop with nothing
// due waits for this (or for the next second) instead of passing every 3 ms,
// so everyone who raises a flag, a request or a counter the pass serves from
// another thread calls it after raising, whether or not the lock is held.
inline void WakeUiLoop() { Sys.clock->Wake(); }

// The Exit command's request: the UI loop ends on its next pass.
inline void RequestExit() {
  App.ExitRequested = 1;
  WakeUiLoop();
}

void ResetAppState();

// Returns every subsystem's state to its load-time values (tests only; the
// product starts from load-time state once).
void ResetProcessState();

}  // namespace tl
