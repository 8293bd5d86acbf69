// The UI loop with nothing due: what counts as due, how soon each raiser's
// work is served after an idle stretch, how often an idle loop wakes, a key's
// first report, and a picture that waits for a handset that is gone.
#include "app/watchers.h"
#include "settings/page_logic.h"
#include "tests/native/quiet_frame.h"
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

class IdleTest : public UiTest {
 public:
  using UiTest::p;
  QuietFrame dispatcher;
  int passes = 0;
  bool running = true;

  IdleTest() {
    p.processes.names.push_back(u"Skype.exe");
    Contacts({"c1", "c2", "c3"});
  }

  bool Due() {
    StateGuard g(StateLock);
    return !NothingDue();
  }

  void CountedPass() {
    ++passes;
    running = Pass();
  }

  // The contact list on screen, its backlight gone out: the loop has been
  // idle for a while (no standby on the list).
  void IdleOnTheList() {
    StartToIdle();
    Key(RK_DOWN);
    RunFor(10000);
    ASSERT_EQ(Ui.UiState, UI_CONTACTS);
    ASSERT_FALSE(Due());
  }

  // The handset's key as the library reports it: through the dispatcher.
  void HandsetKey(int code) {
    p.handset.ep1[0] = kReportId;
    p.handset.ep1[1] = INPUT_KEY;
    p.handset.ep1[2] = static_cast<unsigned char>(code);
    dispatcher.OnPhoneEvent(EVENT_INPUT_REPORT);
  }
};

// Every flag, request, paced step and counter the pass serves makes it due,
// each alone, from an idle loop.
struct DueCase {
  const char* what;
  void (*raise)();
};

class DueTest : public IdleTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueTest, RaisedAloneOnAnIdleLoop) {
  IdleOnTheList();
  StateGuard g(StateLock);
  ASSERT_TRUE(NothingDue());
  GetParam().raise();
  EXPECT_FALSE(NothingDue()) << GetParam().what;
}

const DueCase kDue[] = {
    {"ResetRequested", [] { App.ResetRequested = 1; }},
    {"ExitRequested", [] { App.ExitRequested = 1; }},
    {"SkypeLost", [] { App.SkypeRunning = 0, App.SkypeLost = 1; }},
    {"loading gate", [] { Model.ContactsReady = 0, Ui.UiState = UI_IDLE; }},
    {"image slot", [] { Handset.ImageBusy = 1, Handset.ImagePending = 1; }},
    {"start slot", [] { Handset.StartRequest = 1; }},
    {"mute slot", [] { Handset.MuteRequest = 1; }},
    {"key tone slot", [] { Handset.KeyToneRequest = 1; }},
    {"speaker slot", [] { Handset.SpeakerRequest = 1; }},
    {"contrast slot", [] { Handset.ContrastRequest = 1; }},
    {"awaited acknowledgement", [] { Handset.SpeakerAwaitingAck = 1; }},
    {"buzzer to start", [] { Ui.UiState = UI_INCOMING, Handset.Incoming_Ring = 1; }},
    {"buzzer to stop", [] { Handset.BuzzerOn = 1; }},
    {"ringing backlight's next phase",
     [] { Ui.UiState = UI_INCOMING, Handset.Incoming_Ring = 2, UiLoop.Blink = Handset.BacklightOn == 0; }},
    {"backlight on", [] { Ui.ActivityTimer = 15; }},
    {"backlight off", [] { Handset.BacklightOn = 1, Ui.ActivityTimer = 7; }},
    {"standby", [] { Ui.UiState = UI_IDLE, Ui.ActivityTimer = 1; }},
    {"Skype offline", [] { Model.SkypeOnline = 0; }},
    {"logo", [] { Ui.UiState = UI_STANDBY; }},
    {"RedrawRequest", [] { Ui.RedrawRequest = 1; }},
    {"RedrawNext", [] { Ui.RedrawNext = 1; }},
    {"ContactsReload", [] { Model.ContactsReload = 1; }},
    {"load timed out", [] { Model.ContactsReady = 0, Model.ContactLoadTimer = 0; }},
    {"StatusPassDone", [] { Model.StatusPassDone = 1; }},
    {"NameStepDue", [] { Model.NameStepDue = 1; }},
    {"StatusStepDue", [] { Model.StatusStepDue = 1; }},
    {"NewCallInfoDue", [] { Model.NewCallInfoDue = 1; }},
    {"MissedInfoDue", [] { Model.MissedInfoDue = 1; }},
    {"active calls asked for", [] { Model.ActiveCallsDue = 1; }},
    {"recovered calls' questions", [] { Model.RecoveryQueriesDue = 1; }},
    {"SearchStep", [] { Model.SearchStep = 1; }},
};

std::string CaseName(const char* text) {
  std::string name;
  for (const char* s = text; *s; ++s)
    if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Flags, DueTest, ::testing::ValuesIn(kDue),
                         [](const ::testing::TestParamInfo<DueCase>& info) { return CaseName(info.param.what); });

// Each raiser, called from another thread's place (the sleep hook) in the
// middle of an idle second, and the virtual time until the loop has served
// what it raised. A raiser that forgot to wake the loop is served only at the
// next second.
struct RaiserCase {
  const char* raiser;
  void (*raise)(IdleTest&);
  bool (*served)(IdleTest&);
};

class RaiserTest : public IdleTest, public ::testing::WithParamInterface<RaiserCase> {};

TEST_P(RaiserTest, ServedAtOnceAfterAnIdleStretch) {
  const RaiserCase& c = GetParam();
  IdleOnTheList();
  const std::int64_t raiseAt = p.clock.epochMs + 1400;  // 400 ms into a second
  std::int64_t raisedAt = -1;
  p.clock.onSleep = [&](unsigned ms) {
    if (ms == 3 || ms == 500) skype.Deliver();
    if (raisedAt < 0 && p.clock.epochMs >= raiseAt) {
      raisedAt = p.clock.epochMs;
      c.raise(*this);
    }
  };
  const std::uint64_t waitsBefore = p.clock.waits;
  bool served = false;
  while (!served && p.clock.epochMs < raiseAt + 3000) {
    CountedPass();
    served = raisedAt >= 0 && c.served(*this);
  }
  ASSERT_TRUE(served) << c.raiser;
  EXPECT_GT(p.clock.waits, waitsBefore) << c.raiser << ": the loop was not waiting";
  // The pass that serves it comes at once; a pass's own pauses (a command's
  // 1 ms before the image blocks, the reload's 100 ms) are all it takes.
  EXPECT_LE(p.clock.epochMs - raisedAt, 3) << c.raiser << " raised at " << raisedAt % 1000 << " ms into its second";
}

const RaiserCase kRaisers[] = {
    {"handset key (dispatcher)", [](IdleTest& t) { t.HandsetKey(RK_DOWN); },
     [](IdleTest&) { return Ui.RedrawRequest == 0 && Handset.ImageBusy == 1; }},
    {"handset gone and back (device up)",
     [](IdleTest& t) {
       App.DeviceWaitRunning = 0;
       t.dispatcher.OnPhoneEvent(EVENT_DEVICE_UP);
     },
     [](IdleTest&) { return App.ResetRequested == 0; }},
    {"Skype line: a call rings (parser)", [](IdleTest&) {
       StateGuard g(StateLock);
       ParseNotification(u"CALL 77 STATUS RINGING");
     },
     [](IdleTest&) { return Ui.UiState == UI_INCOMING && Ui.RedrawNext == 0 && Handset.ImageBusy == 1; }},
    {"Skype line: a contact renamed (parser)", [](IdleTest&) {
       StateGuard g(StateLock);
       ParseNotification(u"USER c1 DISPLAYNAME Renamed");
     },
     [](IdleTest&) { return Ui.RedrawRequest == 0 && Handset.ImageBusy == 1; }},
    {"attach answer: API available", [](IdleTest&) {
       StateGuard g(StateLock);
       HandleAttachAnswer(0x5C0, ATTACH_API_AVAILABLE, nullptr);
     },
     [](IdleTest&) { return App.ResetRequested == 0; }},
    // The screen is unchanged, so the picture is composed and found shown.
    {"redraw request", [](IdleTest&) { RequestRedraw(); },
     [](IdleTest&) { return Ui.RedrawRequest == 0 && Ui.RenderBusy == 0; }},
    {"volume screen", [](IdleTest&) { ShowVolume(3); },
     [](IdleTest&) { return Ui.RedrawRequest == 0 && Handset.ImageBusy == 1; }},
    {"contrast screen (phone page slider)", [](IdleTest&) { ApplyContrastSlider(4); },
     [](IdleTest&) { return Ui.UiState == UI_CONTRAST && Ui.RedrawRequest == 0; }},
    {"key tone (ringing page)", [](IdleTest&) { ApplyKeyPressRing(2); },
     [](IdleTest&) { return Handset.KeyToneRequest == 0; }},
    {"mute box (audio page)", [](IdleTest&) { ApplyMuteBox(true); },
     [](IdleTest&) { return Ui.RedrawRequest == 0 && Handset.ImageBusy == 1; }},
    {"Skype gone (watcher)",
     [](IdleTest& t) {
       t.p.processes.names = {u"explorer.exe"};
       SkypeWatchPoll();
     },
     [](IdleTest&) { return App.SkypeLost == 0 && Ui.UiState == UI_DISCONNECTED; }},
    {"Exit", [](IdleTest&) { RequestExit(); }, [](IdleTest& t) { return !t.running; }},
};

INSTANTIATE_TEST_SUITE_P(Raisers, RaiserTest, ::testing::ValuesIn(kRaisers),
                         [](const ::testing::TestParamInfo<RaiserCase>& info) { return CaseName(info.param.raiser); });

// On the standby logo the loop passes once a second, each pass a wait that
// runs to its time-out, and nothing goes to the handset.
TEST_F(IdleTest, AnIdleMinuteIsSixtyWaits) {
  StartToIdle();
  ASSERT_TRUE(RunUntil([] { return Ui.UiState == UI_STANDBY && Ui.LogoShown == 1 && !Handset.ImageBusy; }));
  ASSERT_TRUE(RunUntil([this] { return !Due(); }));
  Pass();  // the first idle wait ends on a second
  NewReports();
  const std::uint64_t waits = p.clock.waits, woken = p.clock.wokenWaits;
  const std::int64_t end = p.clock.epochMs + 60000;
  passes = 0;
  while (p.clock.epochMs < end) CountedPass();
  EXPECT_EQ(passes, 60);
  EXPECT_EQ(p.clock.waits - waits, 60u);  // no pass slept 3 ms
  EXPECT_EQ(p.clock.wokenWaits - woken, 0u);
  EXPECT_EQ(NewReports().size(), 0u);
  EXPECT_EQ(Ui.UiState, UI_STANDBY);
}

// A key from idle: the pass that composes its screen comes at once and the
// picture's header goes out on the pass after, 3 ms later; with the fixed
// pace the first pass came 0 to 3 ms after the key, the header 3 to 6 ms.
TEST_F(IdleTest, AKeysFirstReportAsSoonAsWithTheFixedPace) {
  IdleOnTheList();
  // Outlive every round: the hook of one round runs into the next one's
  // first passes.
  std::int64_t keyAt = 0, pressedAt = 0;
  for (int offsetMs : {1, 250, 500, 998}) {
    RunUntil([this] { return !Due(); });
    keyAt = (p.clock.epochMs / 1000 + 1) * 1000 + offsetMs;
    pressedAt = -1;
    p.clock.onSleep = [&](unsigned ms) {
      if (ms == 3 || ms == 500) skype.Deliver();
      if (pressedAt < 0 && p.clock.epochMs >= keyAt) {
        pressedAt = p.clock.epochMs;
        HandsetKey(pressedAt % 2 ? RK_UP : RK_DOWN);
      }
    };
    NewReports();
    std::int64_t headerAt = -1;
    while (headerAt < 0 && p.clock.epochMs < keyAt + 3000) {
      Pass();
      if (pressedAt >= 0 && CountOp(NewReports(), OP_IMAGE_BEGIN) > 0) headerAt = p.clock.epochMs;
    }
    ASSERT_GE(headerAt, 0) << offsetMs;
    // The header left before the transfer's 1 ms pause.
    EXPECT_LE(headerAt - 1 - pressedAt, 3) << "key " << offsetMs << " ms into its second";
  }
}

// The handset is gone (a device wait runs) while a picture waits for it: the
// slot stays raised and the picture goes out again once a second, not on
// every 3 ms pass; the device-up's link reset starts it over at once.
TEST_F(IdleTest, APictureForAGoneHandsetGoesOutOnceASecond) {
  IdleOnTheList();
  handsetAcks = false;
  App.DeviceWaitRunning = 1;
  HandsetKey(RK_DOWN);  // the next contact: a new picture
  NewReports();
  const std::int64_t end = p.clock.epochMs + 10000;
  passes = 0;
  while (p.clock.epochMs < end) CountedPass();
  // One pass composes it, then one a second (and one for the redraw
  // request's own wake-up); the fixed pace made 3333.
  EXPECT_LE(passes, 13);
  const int sent = CountOp(NewReports(), OP_IMAGE_BEGIN);
  EXPECT_GE(sent, 9);
  EXPECT_LE(sent, 12);
  EXPECT_EQ(Handset.ImageBusy, 1);
  EXPECT_EQ(Handset.ImagePending, 1);  // still raised

  // Back: the device-up wakes the loop and the screen is sent again at once.
  handsetAcks = true;
  const std::int64_t backAt = p.clock.epochMs + 400;
  std::int64_t upAt = -1;
  p.clock.onSleep = [&](unsigned ms) {
    if (ms == 3 || ms == 500) skype.Deliver();
    if (upAt < 0 && p.clock.epochMs >= backAt) {
      upAt = p.clock.epochMs;
      App.DeviceWaitRunning = 0;
      dispatcher.OnPhoneEvent(EVENT_DEVICE_UP);
    }
  };
  std::int64_t headerAt = -1;
  while (headerAt < 0 && p.clock.epochMs < backAt + 3000) {
    Pass();
    if (upAt >= 0 && CountOp(NewReports(), OP_IMAGE_BEGIN) > 0) headerAt = p.clock.epochMs;
  }
  ASSERT_GE(headerAt, 0);
  // Composed on the pass the device-up woke, sent on the next, after the
  // reset's contact reload and its 100 ms pause.
  EXPECT_LE(headerAt - 1 - upAt, 103);
  ASSERT_TRUE(RunUntil([] { return !Handset.ImageBusy; }, 1000));
}

}  // namespace
}  // namespace tl::test
