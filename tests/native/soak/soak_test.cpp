// Soak: the whole portable core in virtual time through thousands of call
// cycles, handset replugs and Skype restarts, with the scripted Skype peer
// and the acknowledging handset of the UI engine's fixture. At the end the
// model must be consistent, the histories must hold exactly the calls that
// should be there, the stored settings must be untouched, and memory must not
// have grown with the number of cycles (the figures are printed and recorded;
// docs/reliability.md states the bound).
//
// The counts are reduced under CTest. TAVELINK_SOAK_FULL=1 runs the full
// counts (10,000 call cycles, 1,000 replugs, 100 Skype restarts).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

bool Full() {
  const char* v = std::getenv("TAVELINK_SOAK_FULL");
  return v && *v == '1';
}

class SoakTest : public UiTest {
 protected:
  int answered = 0, missed = 0, refused = 0;
  // The handset user interface's restart (after a replug and after Skype's
  // return) empties the missed and placed histories and keeps the received one.
  int missedSinceRestart = 0;

  SoakTest() {
    // Settings the user stored; nothing in the soak may change them.
    p.registry.PutDword(kProgramKey, u"Incoming_Ring", 1);
    p.registry.PutDword(kProgramKey, u"Contrast", 40);
    p.registry.PutString(kProgramKey, u"HotKey1", u"Ctrl-Alt-F5");
    p.registry.PutDword(kProgramKey, u"HotKey1Status", 1);
    Contacts({"alice.w", "li.wei", "tanaka.h", "grace.p", "bob_m"});
  }

  // The recorders of the doubles keep everything; a soak drops it as it goes.
  void Forget() {
    p.handset.reports.clear();
    reportsSeen = 0;
    p.trace.text.clear();
    p.glyphs.calls.clear();
    p.skype.Take();
    p.keys.events.clear();
    p.events.broadcasts.clear();
  }

  template <class F>
  void Expect(F done, const char* what, int cycle, std::int64_t limitMs = 30000) {
    ASSERT_TRUE(RunUntil(done, limitMs)) << what << " (cycle " << cycle << ", state " << Ui.UiState
                                         << ", calls " << Model.CallCount << ")";
  }

  // One incoming call: answered and hung up by the partner, missed, or
  // refused from the handset, by turns.
  void CallCycle(int i) {
    std::string id = std::to_string(10000 + i);
    const auto& c = skype.contacts[static_cast<std::size_t>(i) % skype.contacts.size()];
    skype.Ring(id, c.handle, c.displayName);
    Expect([] { return Ui.UiState == UI_INCOMING; }, "ringing screen", i);
    switch (i % 3) {
      case 0:
        Key(RK_SEND);
        Expect([] { return Ui.UiState == UI_TALK && Model.CallStart[Model.CallIndex] != 0; }, "talk", i);
        RunFor(1500);
        skype.Status(id, "FINISHED");
        ++answered;
        break;
      case 1:
        RunFor(200);
        skype.Status(id, "MISSED");
        ++missed, ++missedSinceRestart;
        break;
      case 2:
        Key(RK_END);
        ++refused;
        break;
    }
    Expect([] { return Model.CallCount == 0 && (Ui.UiState == UI_IDLE || Ui.UiState == UI_MISSED); }, "call over",
           i);
    if (Ui.UiState == UI_MISSED) Key(RK_BACK);
    Expect([] { return Ui.UiState == UI_IDLE; }, "idle", i);
  }

  // The handset is pulled out in the middle of an image transfer and plugged
  // in again: nothing is acknowledged while it is out, then the dispatcher's
  // device-up step resets the link.
  void Replug(int i) {
    {
      StateGuard g(StateLock);
      Ui.RedrawRequest = 1;
    }
    Passes(1);
    handsetAcks = false;
    RunFor(2000);
    handsetAcks = true;
    // The dispatcher's device-up step with Skype running.
    App.ResetRequested = 1;
    LinkReset();
    missedSinceRestart = 0;
    WaitRestarted(i);
    Expect([] { return !Handset.ImageBusy && !Handset.ImagePending && !Handset.ImageAwaitingAck; },
           "image after replug", i);
  }

  // The restart empties the call table and loads the contact list anew.
  void WaitRestarted(int i) {
    Expect([] { return Model.ContactsReady == 0; }, "contact list reloading", i);
    Expect([] { return Model.ContactsReady == 1 && Ui.UiState == UI_IDLE && Model.CallCount == 0; },
           "idle after the restart", i, 120000);
  }

  // Skype.exe ends (during a call on every second restart) and starts again.
  void SkypeRestart(int i) {
    if (i % 2 == 0) {
      std::string id = std::to_string(90000 + i);
      skype.Ring(id, "li.wei", "Li Wei");
      Expect([] { return Ui.UiState == UI_INCOMING; }, "ringing before the kill", i);
      Key(RK_SEND);
      Expect([] { return Ui.UiState == UI_TALK; }, "talk before the kill", i);
      ++answered;
    }
    // Gone: its window no longer takes commands; the watcher notices.
    skype.answer = false;
    p.skype.result = 0;
    App.SkypeRunning = 0;
    App.SkypeLost = 1;
    Expect([] { return Ui.UiState == UI_DISCONNECTED; }, "disconnected screen", i);
    RunFor(3000);
    // Back: a fresh client with no calls announces its API, the program
    // attaches again and reloads the contacts.
    skype.calls.clear();
    skype.answer = true;
    p.skype.result = 1;
    App.SkypeRunning = 1;
    {
      StateGuard g(StateLock);
      HandleAttachAnswer(0x5C0, ATTACH_API_AVAILABLE, nullptr);
      HandleAttachAnswer(0x5C0, ATTACH_SUCCESS, nullptr);
    }
    missedSinceRestart = 0;
    WaitRestarted(i);
  }

  void CheckConsistent() {
    StateGuard g(StateLock);
    EXPECT_EQ(Ui.UiState, UI_IDLE);
    EXPECT_EQ(Model.CallCount, 0);
    EXPECT_EQ(Model.ContactCount, static_cast<int>(skype.contacts.size()));
    EXPECT_EQ(Model.ContactsReady, 1);
    EXPECT_EQ(Model.ReceivedCount, std::min(answered, kHistoryEntries));
    EXPECT_EQ(Model.MissedCount, std::min(missedSinceRestart, kHistoryEntries));
    for (int k = 0; k < Model.ReceivedCount; ++k) EXPECT_NE(Model.ReceivedList[k].Handle[0], 0) << k;
    for (int k = 0; k < Model.MissedCount; ++k) EXPECT_NE(Model.MissedList[k].Handle[0], 0) << k;
    EXPECT_FALSE(Handset.ImageBusy);
    EXPECT_EQ(p.registry.GetDword(kProgramKey, u"Incoming_Ring"), 1u);
    EXPECT_EQ(p.registry.GetDword(kProgramKey, u"Contrast"), 40u);
    EXPECT_EQ(p.registry.GetString(kProgramKey, u"HotKey1"), u"Ctrl-Alt-F5");
  }
};

TEST_F(SoakTest, CallsReplugsAndSkypeRestartsLeaveTheModelConsistent) {
  const int calls = Full() ? 10000 : 300;
  const int replugs = Full() ? 1000 : 30;
  const int restarts = Full() ? 100 : 4;
  StartToIdle();
  Forget();
  long before = ResidentKiB();
  long peak = before;

  int replugEvery = calls / replugs, restartEvery = calls / restarts;
  int replugsDone = 0, restartsDone = 0;
  for (int i = 0; i < calls; ++i) {
    ASSERT_NO_FATAL_FAILURE(CallCycle(i));
    if ((i + 1) % replugEvery == 0 && replugsDone < replugs) {
      ASSERT_NO_FATAL_FAILURE(Replug(replugsDone));
      ++replugsDone;
    }
    if ((i + 1) % restartEvery == 0 && restartsDone < restarts) {
      ASSERT_NO_FATAL_FAILURE(SkypeRestart(restartsDone));
      ++restartsDone;
    }
    if (i % 50 == 0) {
      Forget();
      peak = std::max(peak, ResidentKiB());
    }
  }
  Forget();
  long after = ResidentKiB();
  EXPECT_EQ(replugsDone, replugs);
  EXPECT_EQ(restartsDone, restarts);
  CheckConsistent();
  std::printf("SOAK: %d calls (%d answered, %d missed, %d refused), %d replugs, %d Skype restarts; "
              "virtual time %lld s; RSS before %ld KiB, peak %ld KiB, after %ld KiB\n",
              calls, answered, missed, refused, replugsDone, restartsDone,
              static_cast<long long>(p.clock.sleptMs / 1000), before, peak, after);
  RecordProperty("rss_before_kib", static_cast<int>(before));
  RecordProperty("rss_after_kib", static_cast<int>(after));
}

}  // namespace
}  // namespace tl::test
