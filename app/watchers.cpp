#include "app/watchers.h"

#include <vector>

#include "app/peer.h"
#include "app/phone_event.h"
#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"

namespace tl {

namespace {

// Counts snapshot entries matching `name` (stops at `enough`).
int CountMatches(const char16_t* name, bool ignoreCase, int enough) {
  std::vector<std::u16string> names;
  if (!Sys.processes->Snapshot(&names)) return 0;
  int n = 0;
  for (const auto& entry : names) {
    bool match = ignoreCase ? TextEqualsI(entry.c_str(), name) : TextEquals(entry.c_str(), name);
    if (match && ++n >= enough) break;
  }
  return n;
}

void Post(long code) { Sys.events->PostPhoneEvent(code); }

}  // namespace

int IsSkypeRunning() { return CountMatches(PeerImageName().c_str(), false, 1) >= 1 ? 1 : 0; }

int IsShellRunning() { return CountMatches(u"EXPLORER.EXE", true, 1) >= 1 ? 1 : 0; }

std::u16string OwnImageName() {
  std::u16string path = Sys.files->ModulePath();
  std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

int CountOwnInstances() {
  std::u16string own = OwnImageName();
  if (own.empty()) return 0;
  return CountMatches(own.c_str(), false, 2) >= 2 ? 1 : 0;
}

long SkypeWatchPoll() {
  int running = IsSkypeRunning();
  // The flags are set before the post, so the frame sees them when it
  // handles the event.
  if (running && App.SkypeRunning == 0) {
    App.SkypeRunning = 1;
    WakeUiLoop();
    Post(EVENT_SKYPE_APPEARED);
    return EVENT_SKYPE_APPEARED;
  }
  if (!running && App.SkypeRunning == 1) {
    App.SkypeRunning = 0;
    App.SkypeLost = 1;
    WakeUiLoop();
    Post(EVENT_SKYPE_GONE);
    return EVENT_SKYPE_GONE;
  }
  return 0;
}

void SkypeWatchStep() {
  SkypeWatchPoll();
  // While the peer runs its end is waited for, not polled for, so an idle
  // program does not wake every second for it; whatever cannot be waited
  // for (no Skype, no access) is looked for again a second later.
  if (App.SkypeRunning == 1 && Sys.processes->WaitForExit(PeerImageName())) return;
  Sys.clock->SleepMs(1000);
}

void SkypeWatchThread() {
  for (;;) SkypeWatchStep();
}

void SkypeLauncherThread() {
  std::u16string path = PeerPath();
  if (path.empty()) return;
  bool started = Sys.processes->Start(path);
  Trace("SKYPE LAUNCH: %s %s\n", Utf16ToUtf8(path).c_str(), started ? "started" : "failed");
}

void DeviceWaitThread() {
  // Without a handset library there is no device to wait for or report.
  const bool library = !IsDefault(Sys.handset);
  if (library) {
    while (Sys.handset->InitHIDDev() == 0) Sys.clock->SleepMs(1000);
  }
  // Cleared before the library's thread starts: the device-down that thread
  // may post at once must be able to start the next wait.
  App.DeviceWaitRunning = 0;
  if (!library) return;
  // Up is posted before the reader exists: a reader that ends at once (a
  // write that failed right after the open) posts device-down from its own
  // thread, and that post must queue behind this one, or the frame would
  // handle Down first and end showing a handset that is gone. Writes work
  // before the reader runs; a link that a write ends meanwhile is closed by
  // the reader when it comes.
  Post(EVENT_DEVICE_UP);
  Sys.handset->StartIoThread(kWorkerStack);
}

namespace {

// Nothing waits for these threads or stops them, so their handles are given
// up at once.
bool StartDetached(IThreads::Routine routine) {
  std::uintptr_t handle = Sys.threads->Start(routine, kWorkerStack);
  if (!handle) return false;
  Sys.threads->Close(handle);
  return true;
}

}  // namespace

bool StartSkypeWatchThread() { return StartDetached(SkypeWatchThread); }
bool StartSkypeLauncherThread() { return StartDetached(SkypeLauncherThread); }

bool StartDeviceWaitThread() {
  // A second device-down while the handset is still being waited for (the
  // library reporting a loss twice) must not start a second search that
  // would open the handset twice.
  std::uint8_t idle = 0;
  if (!App.DeviceWaitRunning.compare_exchange_strong(idle, 1)) {
    Trace("DEVICE WAIT: already waiting\n");
    return false;
  }
  if (StartDetached(DeviceWaitThread)) return true;
  App.DeviceWaitRunning = 0;
  return false;
}

}  // namespace tl
