// The soak's faults on real threads, as the product meets them: the UI loop on
// its own thread; Skype's replies and calls under StateLock on another; the
// frame thread acknowledging the handset and, now and then, going through the
// device-down and device-up steps (LinkReset runs without the lock there);
// and the process watcher flipping SkypeRunning / SkypeLost while Skype goes
// and comes back with its attach answers. Run in the ThreadSanitizer tree
// (tsan_native_suite) it must report nothing; in any build it must end with
// a whole model and the loop's closing report last.
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "tests/native/threaded_run.h"
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

class ThreadedSoak : public UiTest {
 protected:
  RealClock wallClock;
  ThreadedSoak() {
    Sys.clock = &wallClock;
    p.clock.onSleep = nullptr;
  }
};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST_F(ThreadedSoak, ReplugsAndSkypeRestartsWhileTheLoopRuns) {
  Contacts({"alice.w", "li.wei", "tanaka.h", "grace.p", "bob_m", "carol.d"});
  Attach();
  std::atomic<bool> stop{false};
  std::atomic<int> replugs{0}, restarts{0}, calls{0};

  std::thread ui([] { UiLoopThread(); });

  // Skype's window procedure: replies, and calls that ring and end.
  std::thread api([&] {
    int round = 0;
    while (!stop) {
      skype.Deliver();
      if (++round % 60 == 0) {
        std::string id = std::to_string(700 + round / 60);
        skype.Ring(id, "li.wei", "Li Wei");
        ++calls;
      }
      if (round % 60 == 30) skype.Status(std::to_string(700 + round / 60), round % 120 == 30 ? "MISSED" : "FINISHED");
      Sleep(2);
    }
    skype.Deliver();
  });

  // The frame thread: acknowledgements, and a replug every 150 ms (nothing
  // acknowledged while the handset is out, then the device-up step).
  std::thread frameThread([&] {
    int n = 0;
    while (!stop) {
      bool out = (n % 50) >= 45;
      if (!out) {
        StateGuard g(StateLock);
        while (Handset.ImageAwaitingAck || Handset.KeyToneAwaitingAck || Handset.MuteAwaitingAck ||
               Handset.SpeakerAwaitingAck || Handset.ContrastAwaitingAck)
          HandleAck();
      }
      if (n % 50 == 49) {
        App.ResetRequested = 1;
        LinkReset();
        ++replugs;
      }
      ++n;
      Sleep(3);
    }
  });

  // The process watcher: Skype goes and comes back, announcing its API.
  std::thread watcher([&] {
    while (!stop) {
      Sleep(400);
      if (stop) break;
      App.SkypeRunning = 0;
      App.SkypeLost = 1;
      Sleep(120);
      App.SkypeRunning = 1;
      {
        StateGuard g(StateLock);
        HandleAttachAnswer(0x5C0, ATTACH_API_AVAILABLE, nullptr);
        HandleAttachAnswer(0x5C0, ATTACH_SUCCESS, nullptr);
      }
      ++restarts;
    }
  });

  RunThenStop(2500, ui, stop, {api, frameThread, watcher});

  EXPECT_GT(replugs.load(), 5);
  EXPECT_GT(restarts.load(), 2);
  EXPECT_GT(calls.load(), 5);
  ExpectLoopClosedLast(p.handset);
  StateGuard g(StateLock);
  EXPECT_LE(Model.ContactCount, static_cast<int>(skype.contacts.size()));
  EXPECT_LE(Model.ReceivedCount, kHistoryEntries);
  EXPECT_LE(Model.MissedCount, kHistoryEntries);
}

}  // namespace
}  // namespace tl::test
