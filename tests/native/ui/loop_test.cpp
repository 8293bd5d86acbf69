// The UI loop: its start sequence, the steps of a pass, the screen timers,
// the backlight, the standby logo and the exit sequence.
#include "tests/native/ui/ui_fixture.h"
#include "skype/sip_state.h"

namespace tl::test {
namespace {

class LoopTest : public UiTest {};

TEST_F(LoopTest, StartSequenceInOrder) {
  p.registry.PutDword(kProgramKey, u"Buzz_Freq", 0x10017);
  p.registry.PutDword(kProgramKey, u"Buzz_Freq1", 9);
  p.registry.PutDword(kProgramKey, u"Buzz_Time", 12);
  p.registry.PutDword(kProgramKey, u"Incoming_Ring", 1);
  p.registry.PutDword(kProgramKey, u"KeyPress_Ring", 2);
  p.registry.PutDword(kProgramKey, u"Contrast", 40);
  p.files.Put(kUiFolder + u"\\TavelinkCFG.ini", "[PhoneSet]\ncontrastlow=14\n");
  TextCopy(Model.CallId[0], u"9");
  Model.CallCount = 1;
  Attach();
  UiLoopStart();

  EXPECT_TRUE(p.trace.Contains("!!! LOOP\n"));
  EXPECT_EQ(Ui.UiState, UI_DISCONNECTED);  // the CONNSTATUS answer
  EXPECT_EQ(App.MicOn, 1);
  // The first screen, sent at once and awaited; the key tone (off:
  // KeyPress_Ring 2) waits in its slot for the screen's answer.
  auto ops = NewReports();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].opcode, OP_IMAGE_BEGIN);
  EXPECT_EQ(ops[0].image.size(), 1024u);
  EXPECT_EQ(ops[1].opcode, OP_IMAGE_CHECK);
  EXPECT_EQ(Handset.ImageBusy, 1);  // stays raised until acknowledged
  EXPECT_EQ(Handset.ImageAwaitingAck, 1);
  EXPECT_EQ(Handset.KeyToneRequest, 1);
  EXPECT_EQ(Handset.KeyToneOn, 0);
  // The discover broadcast with code 0.
  ASSERT_FALSE(p.events.broadcasts.empty());
  EXPECT_EQ(p.events.broadcasts[0].lParam, 0);
  // Settings.
  EXPECT_EQ(Handset.Buzz_Freq, 0x17);
  EXPECT_EQ(Handset.Buzz_Freq1, 9);
  EXPECT_EQ(Handset.Buzz_Time, 12u);
  EXPECT_EQ(Handset.Incoming_Ring, 1);
  EXPECT_EQ(App.ContrastLevel, 40);
  EXPECT_EQ(App.ContrastLow, 14);
  EXPECT_EQ(Handset.ContrastRequest, 1);
  EXPECT_EQ(Handset.ContrastAbsolute, 1);
  EXPECT_EQ(U8(Display.LogoPath), "C:\\Tavelink\\logo\\skype_128.bmp");
  EXPECT_EQ(Model.CallCount, 0);
  // Skype: status, then protocol, version and user status once online.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"get connstatus", "protocol 5", "get skypeversion", "get userstatus"}));
  // Once the screen is answered, the key tone goes out, once, and is awaited.
  Passes(10);
  std::vector<std::vector<unsigned char>> tones;
  for (const auto& op : NewReports())
    if (op.opcode == OP_KEY_TONE) tones.push_back(op.params);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0][0], 0);
  EXPECT_EQ(Handset.KeyToneRequest, 0) << "its own answer cleared it";
}

// The start's key tone is still owed when a UI reset comes first (a handset
// plugged in while Skype runs resets the UI on the first pass): it keeps its
// request and goes out after the reset, where it used to go out before the
// screen's answer and unawaited.
TEST_F(LoopTest, TheStartsKeyToneOutlivesAnEarlyUiResetAndIsAwaited) {
  p.registry.PutDword(kProgramKey, u"KeyPress_Ring", 0);  // on, through the loudspeaker
  Attach();
  handsetAcks = false;
  UiLoopStart();
  {
    StateGuard g(StateLock);
    App.ResetRequested = 1;
  }
  Pass();
  EXPECT_EQ(CountOp(NewReports(), OP_KEY_TONE), 0) << "not before the first screen's answer";
  handsetAcks = true;
  Acknowledge();
  std::vector<std::vector<unsigned char>> tones;
  for (int i = 0; i < 20; ++i) {
    Pass();
    for (const auto& op : NewReports())
      if (op.opcode == OP_KEY_TONE) tones.push_back(op.params);
  }
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0][0], 1);
  EXPECT_EQ(tones[0][1], 2);  // the loudspeaker
  EXPECT_EQ(Handset.KeyToneRequest, 0);
}

TEST_F(LoopTest, StartSettingsDefaultsAndLogoPath) {
  // Contrast 0 becomes 32; an IconPath replaces the default logo path.
  p.registry.PutDword(kProgramKey, u"Contrast", 0);
  p.registry.PutString(kProgramKey, u"IconPath", u"D:\\pics\\me.bmp");
  Attach();
  UiLoopStart();
  EXPECT_EQ(App.ContrastLevel, 32);
  EXPECT_EQ(App.ContrastLow, 32);  // no INI file
  EXPECT_EQ(U8(Display.LogoPath), "D:\\pics\\me.bmp");
  Passes(10);
  std::vector<std::vector<unsigned char>> tones;
  for (const auto& op : NewReports())
    if (op.opcode == OP_KEY_TONE) tones.push_back(op.params);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0][0], 1);  // KeyPress_Ring 1 at load: on, buzzer
  EXPECT_EQ(tones[0][1], 1);
}

TEST_F(LoopTest, StartWithoutRegistryKeepsTheRelativeLogo) {
  p.registry.failOpen = true;
  App.ContrastLevel = 0;
  Attach();
  UiLoopStart();
  EXPECT_EQ(U8(Display.LogoPath), "logo\\skype_128.bmp");
  // Nothing was read, but the contrast still falls back to 32 and is asked
  // for: the handset gets 32, not its clamped minimum.
  EXPECT_EQ(App.ContrastLevel, 32);
  EXPECT_EQ(Handset.ContrastRequest, 1);
  EXPECT_EQ(Handset.ContrastAbsolute, 1);
  NewReports();
  Passes(5);
  std::vector<int> contrasts;
  for (const auto& op : NewReports())
    if (op.opcode == OP_CONTRAST) contrasts.push_back(op.params[0]);
  EXPECT_EQ(contrasts, std::vector<int>{32});
  EXPECT_EQ(App.ContrastLevel, 32);
}

TEST_F(LoopTest, StartWaitsForAttachAndOnlineEveryHalfSecond) {
  skype.connStatus = "CONNECTING";
  int sleeps = 0;
  p.clock.onSleep = [&](unsigned ms) {
    if (ms != 500) return;
    ++sleeps;
    if (sleeps == 4) Attach();                                       // Skype attaches
    if (sleeps == 8) skype.Say("CONNSTATUS ONLINE");                 // and goes online
    skype.Deliver();
  };
  UiLoopStart();
  EXPECT_GE(sleeps, 8);
  EXPECT_LE(sleeps, 9);
  auto sent = Sent();
  // Nothing goes out before attach; a status query when it does and once a
  // second while the answer is not "online"; then the three start commands.
  EXPECT_EQ(sent, (std::vector<std::string>{"get connstatus", "get connstatus", "protocol 5", "get skypeversion",
                                            "get userstatus"}));
  EXPECT_EQ(Model.SkypeOnline, 1);
}

TEST_F(LoopTest, ExitEndsTheStartWaits) {
  int sleeps = 0;
  p.clock.onSleep = [&](unsigned ms) {
    if (ms == 500 && ++sleeps == 3) App.ExitRequested = 1;
  };
  UiLoopStart();  // never attached: returns once Exit is asked for
  EXPECT_EQ(sleeps, 3);
  EXPECT_FALSE(UiLoopPass());

  // Attached but never online: the second wait ends too.
  ResetProcessState();
  sleeps = 0;
  skype.connStatus = "OFFLINE";
  Attach();
  UiLoopStart();
  EXPECT_EQ(sleeps, 3);
  // Asked on the attach, and again after the wait's first second.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"get connstatus", "get connstatus"}));
}

TEST_F(LoopTest, ExitSequence) {
  StartToIdle();
  Sent();
  NewReports();
  App.ExitRequested = 1;
  EXPECT_FALSE(Pass());
  UiLoopExit();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"set audio_in", "set audio_out", "set ringer"}));
  auto ops = NewReports();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].opcode, OP_BACKLIGHT);
  EXPECT_EQ(ops[0].params[0], 0);
  EXPECT_EQ(ops[1].opcode, OP_BUZZER);
  EXPECT_EQ(ops[1].params[0], 0);
  EXPECT_EQ(ops[2].opcode, OP_STOP);
}

TEST_F(LoopTest, ThreadBodyRunsStartPassesAndExit) {
  Attach();
  int passes = 0;
  p.clock.onSleep = [&](unsigned ms) {
    if (ms == 3 || ms == 500) skype.Deliver();
    if (ms == 3 && ++passes == 2000) RequestExit();
    if (ms == 3) Acknowledge();
  };
  UiLoopThread();
  EXPECT_EQ(passes, 2000);
  auto sent = Sent();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()),
            (std::vector<std::string>{"set audio_in", "set audio_out", "set ringer"}));
  EXPECT_EQ(p.handset.reports.back().bytes[1], OP_STOP);
  EXPECT_EQ(Model.ContactsReady, 1);  // an empty contact book counts as loaded
}

TEST_F(LoopTest, FirstPassResetsTheHandsetInterface) {
  Attach();
  UiLoopStart();
  Sent();
  NewReports();
  Pass();
  auto sent = Sent();
  // Protocol first, then the audio routing and the status query.
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(sent[0], "protocol 5");
  EXPECT_EQ(sent[1].rfind("set audio_in", 0), 0u);
  EXPECT_EQ(sent[2].rfind("set audio_out", 0), 0u);
  EXPECT_EQ(sent[3].rfind("set ringer", 0), 0u);
  EXPECT_EQ(App.ResetRequested, 0);
  EXPECT_TRUE(Contains(sent, "get userstatus"));
  EXPECT_EQ(Handset.StartRequest, 0);  // OP_START went out once, first slot served
  auto ops = NewReports();
  EXPECT_EQ(CountOp(ops, OP_START), 1);
}

TEST_F(LoopTest, SkypeLostShowsDisconnected) {
  StartToIdle();
  App.SkypeRunning = 0;
  App.SkypeLost = 1;
  Pass();
  EXPECT_EQ(Ui.UiState, UI_DISCONNECTED);
  EXPECT_EQ(App.SkypeLost, 0);
  EXPECT_EQ(Model.SkypeOnline, 0);
}

TEST_F(LoopTest, UserGoingOfflineForcesDisconnected) {
  StartToIdle();
  skype.Say("USERSTATUS OFFLINE");
  Passes(3);
  EXPECT_EQ(Ui.UiState, UI_DISCONNECTED);
}

TEST_F(LoopTest, VolumeScreenTimersAndReturnState) {
  StartToIdle();
  {
    StateGuard g(StateLock);
    Ui.UiState = UI_OUTGOING;
    ShowVolume(5);
  }
  EXPECT_EQ(Ui.ReturnState, UI_OUTGOING);
  EXPECT_EQ(Ui.VolumeTimer, 6);
  EXPECT_EQ(Ui.VolumeLevel, 5);
  RunFor(4800);
  EXPECT_EQ(Ui.UiState, UI_VOLUME);
  RunFor(1300);
  EXPECT_EQ(Ui.UiState, UI_OUTGOING);

  // A second change while shown keeps the first ReturnState and restarts at 3.
  {
    StateGuard g(StateLock);
    Ui.UiState = UI_TALK_CONTACTS;
    ShowVolume(6);
  }
  RunFor(1500);
  ShowVolume(7);  // from the settings page: no lock
  EXPECT_EQ(Ui.ReturnState, UI_TALK_CONTACTS);
  EXPECT_EQ(Ui.VolumeTimer, 3);
  RunFor(1800);
  EXPECT_EQ(Ui.UiState, UI_VOLUME);
  RunFor(1300);
  EXPECT_EQ(Ui.UiState, UI_TALK_CONTACTS);
}

TEST_F(LoopTest, ContrastScreenTimer) {
  StartToIdle();
  ShowContrastScreen(41);
  EXPECT_EQ(App.ContrastLevel, 41);
  EXPECT_EQ(Ui.UiState, UI_CONTRAST);
  EXPECT_EQ(Ui.ReturnState, UI_IDLE);
  NewReports();
  // The pass after an idle second may send that second's picture first.
  Passes(2);
  auto ops = NewReports();
  // The contrast goes out absolute.
  ASSERT_GE(CountOp(ops, OP_CONTRAST), 1);
  for (const auto& op : ops) {
    if (op.opcode == OP_CONTRAST) {
      EXPECT_EQ(op.params[0], 41);
    }
  }
  // A volume screen on top keeps the idle screen to return to.
  ShowVolume(2);
  EXPECT_EQ(Ui.ReturnState, UI_IDLE);
  ShowContrastScreen(44);
  RunFor(1800);
  EXPECT_EQ(Ui.UiState, UI_CONTRAST);
  RunFor(1300);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
}

TEST_F(LoopTest, ClockRedrawsOnTheMinute) {
  p.clock.Set(2026, 12, 18, 10, 19, 30);
  StartToIdle();
  // Stay on the idle screen (a key now and then) up to the last second
  // before the minute change; with nothing due a pass waits for the next
  // second.
  std::int64_t minute = (p.clock.epochMs / 60000 + 1) * 60000;
  while (p.clock.epochMs + 1000 < minute) {
    Ui.ActivityTimer = 15;
    Pass();
  }
  ASSERT_EQ(Ui.UiState, UI_IDLE);
  ASSERT_EQ(Handset.ImageBusy, 0);
  NewReports();
  Pass();  // crosses the minute: the screen is composed in this pass
  EXPECT_EQ(Handset.ImageBusy, 1);
  EXPECT_EQ(Model.CallSeconds, 0);  // not in a call
  Pass();
  EXPECT_EQ(CountOp(NewReports(), OP_IMAGE_BEGIN), 1);
  // Within the minute, the seconds alone do not redraw the idle screen.
  RunFor(5000);
  EXPECT_EQ(CountOp(NewReports(), OP_IMAGE_BEGIN), 0);
}

TEST_F(LoopTest, CallSecondsCountEverySecondAcrossMinutes) {
  StartToIdle();
  {
    StateGuard g(StateLock);
    Ui.UiState = UI_TALK;
    Model.CallSeconds = 0;
  }
  RunFor(125000);
  // Every second counts, the first of each minute too.
  EXPECT_GE(Model.CallSeconds, 124);
  EXPECT_LE(Model.CallSeconds, 126);
}

TEST_F(LoopTest, TheBridgesFailedCallScreenGoesIdleAfterItsSecondsAndOtherErrorsStay) {
  // The bridge's failed call is shown long enough to read, then the phone
  // is idle again; the other error screens (no timer) stay until a key.
  for (int timer : {kFailedCallSeconds, 0}) {
    SCOPED_TRACE(timer);
    StartToIdle();
    {
      StateGuard g(StateLock);
      Ui.UiState = UI_CALL_ERROR;
      Ui.FailedCallTimer = timer;
    }
    RunFor((kFailedCallSeconds - 1) * 1000);
    EXPECT_EQ(Ui.UiState, UI_CALL_ERROR) << "gone before its time";
    RunFor(2500);
    EXPECT_EQ(Ui.UiState, timer ? UI_IDLE : UI_CALL_ERROR);
  }
}

TEST_F(LoopTest, BacklightOffAfterEightSecondsAndStandbyAfterFourteen) {
  StartToIdle();
  RunFor(20000);
  ASSERT_EQ(Ui.UiState, UI_STANDBY);
  NewReports();
  Key(RK_1);  // wakes the standby screen
  ASSERT_EQ(Ui.UiState, UI_IDLE);
  std::int64_t pressed = p.clock.epochMs;
  std::int64_t lightOff = -1, standby = -1;
  while (p.clock.epochMs - pressed < 20000 && standby < 0) {
    Pass();
    for (const auto& op : NewReports())
      if (op.opcode == OP_BACKLIGHT && op.params[0] == 0 && lightOff < 0) lightOff = p.clock.epochMs - pressed;
    if (Ui.UiState == UI_STANDBY && standby < 0) standby = p.clock.epochMs - pressed;
  }
  // The second ticks are whole seconds of the clock, so each is within a second.
  EXPECT_GT(lightOff, 7000);
  EXPECT_LE(lightOff, 8100);
  EXPECT_GT(standby, 13000);
  EXPECT_LE(standby, 14100);
  // The logo went up once.
  EXPECT_EQ(Ui.LogoShown, 1);
}

TEST_F(LoopTest, UnseenMissedCallKeepsTheIdleScreen) {
  StartToIdle();
  {
    StateGuard g(StateLock);
    PushHistory(HISTORY_MISSED);
    Model.MissedList[0].MissedUnseen = 1;
  }
  RunFor(20000);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
}

TEST_F(LoopTest, MissingLogoReturnsToIdle) {
  p.files.files.erase(kUiFolder + u"\\logo\\skype_128.bmp");
  StartToIdle();
  RunFor(16000);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  RunFor(16000);
  EXPECT_EQ(Ui.UiState, UI_IDLE);  // no second attempt until a key restarts the timer
}

TEST_F(LoopTest, RedrawsCoalesceWhileAnImageIsInFlight) {
  StartToIdle();
  RunFor(4000);  // the marquee's first delay is over: no redraws of its own
  {
    StateGuard g(StateLock);
    Ui.ActivityTimer = 15;
  }
  handsetAcks = false;
  {
    StateGuard g(StateLock);
    App.MicOn = 0;  // the muted icon: a picture the handset has not shown
    Ui.RedrawRequest = 1;
  }
  NewReports();
  Pass();  // renders
  Pass();  // sends the image
  ASSERT_EQ(Handset.ImageBusy, 1);
  for (int i = 0; i < 20; ++i) {
    Ui.RedrawNext = 1;
    Pass();
  }
  auto ops = NewReports();
  // The same image again and again until acknowledged, nothing else.
  EXPECT_EQ(CountOp(ops, OP_IMAGE_BEGIN), static_cast<int>(ops.size() / 2));
  EXPECT_EQ(Ui.RedrawRequest, 1);
  App.MicOn = 1;  // and the screen changes again meanwhile
  handsetAcks = true;
  Acknowledge();
  Pass();  // one new picture for all the requests
  Pass();
  Acknowledge();
  Pass();
  ops = NewReports();
  EXPECT_EQ(CountOp(ops, OP_IMAGE_BEGIN), 1);
  EXPECT_EQ(Ui.RedrawRequest, 0);
}

TEST_F(LoopTest, ContactLoadWatchdogStartsAgain) {
  Contacts({"alice", "bob"});
  Attach();
  skype.silent = {"search friends"};  // the list never comes
  UiLoopStart();
  RunFor(1000);
  ASSERT_TRUE(Contains(Sent(), "search friends"));
  EXPECT_EQ(Model.AwaitUsers, 1);
  EXPECT_EQ(Ui.UiState, UI_LOADING);
  // After ContactLoadTimer (15 s) runs out the load starts again.
  RunFor(13000);
  EXPECT_FALSE(Contains(Sent(), "search friends"));
  RunFor(2500);
  EXPECT_TRUE(Contains(Sent(), "search friends"));
}

// Skype answers about each contact in another letter case than its list:
// every question still goes out once, and the list loads in one go.
TEST_F(LoopTest, ContactLoadingProgressesWhenSkypeAnswersInAnotherCase) {
  Contacts({"amy.k", "Ben_B", "cal"});
  skype.answerAs = {{"amy.k", "Amy.K"}, {"Ben_B", "ben_b"}, {"cal", "CAL"}};
  StartToIdle();
  auto sent = Sent();
  for (const char* h : {"amy.k", "Ben_B", "cal"})
    for (const char* what : {"fullname", "displayname", "onlinestatus", "buddystatus"})
      EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("get user ") + h + " " + what), 1) << h << " " << what;
  StateGuard g(StateLock);
  EXPECT_EQ(Model.ContactCount, 3);
  EXPECT_EQ(Model.OnlineCount, 3);
  EXPECT_EQ(U8(Model.ContactName[0]), "amy.k Shown");
}

TEST_F(LoopTest, SearchTypingFocusesTwiceThenTypes) {
  StartToIdle();
  struct Case {
    std::int32_t c;
    std::vector<KeyEvent> keys;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {u'7', {Down('7'), Up('7')}, {}},
      {u'#', {Down(0xA0), Down('3'), Up('3'), Up(0xA0)}, {}},
      {u'*', {Down(0xA0), Down('8'), Up('8'), Up(0xA0)}, {}},
      {u'+', {Down(0xA0), Down(0x6B), Up(0x6B), Up(0xA0)}, {}},
      {u'x', {}, {}},
      {0, {}, {"BTN_RELEASED DOWN", "BTN_RELEASED UP"}},
  };
  for (const auto& c : cases) {
    {
      StateGuard g(StateLock);
      Model.SearchStep = 1;
      Model.LastKeyChar = c.c;
    }
    Sent();
    p.keys.events.clear();
    Pass();
    EXPECT_EQ(Sent(), std::vector<std::string>{"focus"});
    EXPECT_TRUE(p.keys.events.empty());
    Pass();
    std::vector<std::string> expected = {"focus", "BTN_RELEASED NO"};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Sent(), expected) << c.c;
    EXPECT_EQ(p.keys.events, c.keys) << c.c;
    EXPECT_EQ(Model.SearchStep, 0);
  }
}

}  // namespace
}  // namespace tl::test
