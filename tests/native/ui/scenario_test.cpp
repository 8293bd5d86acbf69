// End-to-end flows of the handset: the whole portable core with the scripted
// Skype peer and an acknowledging handset, driven pass by pass in virtual
// time. The assertions look at what leaves the program (Skype commands,
// handset reports, synthetic keys) and at the state that drives the screen.
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

class ScenarioTest : public UiTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool sync() const { return GetParam(); }
  void K(int code) { Key(code, sync()); }

  // The images sent since the last call, newest last.
  std::vector<std::vector<unsigned char>> Images() {
    std::vector<std::vector<unsigned char>> out;
    for (const auto& op : NewReports())
      if (op.opcode == OP_IMAGE_BEGIN) out.push_back(op.image);
    return out;
  }

  // Lets the replies arrive and the screen follow.
  void Settle(int ms = 300) { RunFor(ms); }

  std::string StartCallFrom(const std::string& id, const std::string& who, const std::string& name) {
    skype.Ring(id, who, name);
    EXPECT_TRUE(RunUntil([] { return Ui.UiState == UI_INCOMING; }, 2000));
    return id;
  }
};

INSTANTIATE_TEST_SUITE_P(Modes, ScenarioTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Synchronous" : "Own"; });

// ------------------------------------------------------------ start-up
TEST_P(ScenarioTest, StartUpToIdleWithThreeContacts) {
  skype.contacts = {{"zoe", "Zoe Full", "", "AWAY"},
                    {"adam", "Adam Full", "Adam", "ONLINE"},
                    {"mia", "", "", "OFFLINE"}};
  StartToIdle();
  auto sent = Sent();
  // The load in its order: the list, two names per contact, a status per
  // contact, then every buddy status at once.
  int search = IndexOf(sent, "search friends");
  ASSERT_GE(search, 0);
  std::vector<std::string> expected = {
      "get user zoe fullname",         "get user zoe displayname",  "get user adam fullname",
      "get user adam displayname",     "get user mia fullname",     "get user mia displayname",
      "get user zoe onlinestatus",     "get user adam onlinestatus", "get user mia onlinestatus",
      "get user adam buddystatus",     "get user zoe buddystatus",   "get user mia buddystatus",
  };
  std::vector<std::string> loading;
  for (std::size_t i = search + 1; i < sent.size(); ++i)
    if (sent[i].rfind("get user ", 0) == 0) loading.push_back(sent[i]);
  // A name step may go out again before its reply (the loop repeats it on
  // every pass while it is due), so compare without the repeats.
  loading.erase(std::unique(loading.begin(), loading.end()), loading.end());
  EXPECT_EQ(loading, expected);
  // Sorted by name, reachable contacts first; the shown name is the display
  // name, else the full name, else the handle.
  EXPECT_EQ(Model.ContactCount, 3);
  EXPECT_EQ(U8(Model.ContactName[0]), "Adam");
  EXPECT_EQ(U8(Model.ContactName[1]), "Zoe Full");
  EXPECT_EQ(U8(Model.ContactName[2]), "mia");
  EXPECT_EQ(Model.OnlineCount, 2);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(Model.UserStatus, STATUS_ONLINE);
  // The idle screen went to the handset and was acknowledged.
  EXPECT_GE(CountOp(NewReports(), OP_IMAGE_BEGIN), 2);
  EXPECT_EQ(Handset.ImageBusy, 0);
}

TEST_P(ScenarioTest, StartUpToIdleWithFiveHundredContacts) {
  for (int i = 0; i < 500; ++i) {
    char h[16];
    std::snprintf(h, sizeof h, "user%03d", 499 - i);
    skype.contacts.push_back({h, std::string("Full ") + h, std::string("Name ") + h, i % 3 ? "ONLINE" : "OFFLINE"});
  }
  StartToIdle();
  EXPECT_EQ(Model.ContactCount, 500);
  EXPECT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(Model.OnlineCount, 333);
  // Online contacts first, each group in name order.
  EXPECT_EQ(Model.ContactStatus[0], STATUS_ONLINE);
  EXPECT_EQ(Model.ContactStatus[332], STATUS_ONLINE);
  EXPECT_EQ(Model.ContactStatus[333], STATUS_OFFLINE);
  for (int i = 1; i < 333; ++i) EXPECT_LT(TextCompareI(Model.ContactName[i - 1], Model.ContactName[i]), 0);
  auto sent = Sent();
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.find(" buddystatus") != std::string::npos; }), 500);
  // The list is asked for on the connection and once more on the first
  // logged-in status after the reset; the second answer is the one loaded.
  EXPECT_LE(std::count(sent.begin(), sent.end(), std::string("search friends")), 2);
}

// ------------------------------------------------------------ incoming call
TEST_P(ScenarioTest, IncomingCallRingsIsAnsweredTimedAndHungUp) {
  p.registry.PutDword(kProgramKey, u"Incoming_Ring", 1);  // the buzzer
  Contacts({"alice", "bob"});
  StartToIdle();
  Sent();
  NewReports();
  StartCallFrom("12", "carol", "Carol C");
  EXPECT_EQ(Model.IncomingRinging, 1);
  // The partner's details are asked for and arrive.
  ASSERT_TRUE(RunUntil([] { return Model.NewCallInfoDue == 0; }, 2000));
  int buzzerOn = CountOp(NewReports(), OP_BUZZER, 1);
  auto sent = Sent();
  EXPECT_TRUE(Contains(sent, "get call 12 partner_handle"));
  EXPECT_TRUE(Contains(sent, "get call 12 partner_dispname"));
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Carol C");
  EXPECT_EQ(U8(Model.CallPartnerHandle[0]), "carol");

  // Four seconds of ringing: the buzzer starts once; the backlight flips
  // with the seconds, so it is on for one second and off for the next.
  std::vector<std::pair<std::int64_t, int>> light;  // (time, value) at each change
  int last = -1;
  std::int64_t t0 = p.clock.epochMs;
  while (p.clock.epochMs - t0 < 4000) {
    Pass();
    for (const auto& op : NewReports()) {
      if (op.opcode == OP_BUZZER && op.params[0] == 1) ++buzzerOn;
      if (op.opcode == OP_BACKLIGHT && op.params[0] != last) {
        last = op.params[0];
        light.emplace_back(p.clock.epochMs, last);
      }
    }
  }
  EXPECT_EQ(buzzerOn, 1);
  ASSERT_GE(light.size(), 4u);
  for (std::size_t i = 2; i < light.size(); ++i) {
    EXPECT_NEAR(light[i].first - light[i - 1].first, 1000, 10);
    EXPECT_NE(light[i].second, light[i - 1].second);
  }
  EXPECT_EQ(Ui.ActivityTimer, 15);
  EXPECT_EQ(Handset.SpeakerOn, 0);  // the buzzer rings, not the loudspeaker

  // Answer.
  Sent();
  K(RK_SEND);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 12 status inprogress"});
  Settle();
  EXPECT_EQ(Ui.UiState, UI_TALK);
  EXPECT_EQ(Handset.BuzzerOn, 0);
  EXPECT_EQ(CountOp(NewReports(), OP_BUZZER, 0), 1);
  ASSERT_EQ(Model.ReceivedCount, 1);
  EXPECT_EQ(U8(Model.ReceivedList[0].Handle), "carol");
  EXPECT_EQ(U8(Model.ReceivedList[0].Name), "Carol C");

  // The call time counts and the talk screen is redrawn every second.
  int seconds = Model.CallSeconds;
  RunFor(5000);
  EXPECT_GE(Model.CallSeconds - seconds, 4);
  EXPECT_LE(Model.CallSeconds - seconds, 6);
  EXPECT_GE(Images().size(), 4u);

  // A tone, then hang up.
  K(RK_5);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 12 DTMF 5"});
  K(RK_END);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 12 status finished"});
  Settle();
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(Model.CallCount, 0);
  EXPECT_EQ(Model.CallSeconds, 0);
  EXPECT_EQ(App.MicOn, 1);
  EXPECT_EQ(CountOp(NewReports(), OP_MUTE, 0), 1);  // the microphone is not muted
}

TEST_P(ScenarioTest, RingingWithDoNotDisturbLeavesTheBuzzerQuiet) {
  p.registry.PutDword(kProgramKey, u"Incoming_Ring", 1);
  skype.userStatus = "DND";
  Contacts({"alice"});
  StartToIdle();
  NewReports();
  StartCallFrom("31", "dave", "Dave");
  RunFor(3000);
  EXPECT_EQ(CountOp(NewReports(), OP_BUZZER, 1), 0);
  // The user becomes online while it rings: now the buzzer starts, and when
  // the status goes back to do-not-disturb it stops.
  skype.Say("USERSTATUS ONLINE");
  RunFor(100);
  EXPECT_EQ(CountOp(NewReports(), OP_BUZZER, 1), 1);
  skype.Say("USERSTATUS DND");
  RunFor(100);
  EXPECT_EQ(CountOp(NewReports(), OP_BUZZER, 0), 1);
  EXPECT_EQ(Handset.BuzzerOn, 0);
}

TEST_P(ScenarioTest, RingingOnTheLoudspeakerAndRefusing) {
  p.registry.PutDword(kProgramKey, u"Incoming_Ring", 0);  // the loudspeaker
  Contacts({"alice"});
  StartToIdle();
  NewReports();
  StartCallFrom("40", "erin", "Erin");
  Settle();
  auto ops = NewReports();
  EXPECT_EQ(CountOp(ops, OP_SPEAKER, 1), 1);  // requested until acknowledged: once here
  EXPECT_EQ(CountOp(ops, OP_BUZZER, 1), 0);
  Sent();
  K(RK_BACK);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 40 status finished"});
  Settle();
  // Refused: a polite message to the caller, the call in the dialled list.
  EXPECT_TRUE(Contains(Sent(), "message erin Sorry, I am not available. I will call you back later"));
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(U8(Model.DialedList[0].Handle), "erin");
  EXPECT_EQ(Handset.SpeakerOn, 0);
}

// ------------------------------------------------------------ missed call
TEST_P(ScenarioTest, MissedCallShowsOnIdleAndIsPickedFromTheList) {
  Contacts({"alice"});
  StartToIdle();
  StartCallFrom("50", "frank", "Frank F");
  ASSERT_TRUE(RunUntil([] { return Model.NewCallInfoDue == 0; }, 2000));
  skype.Status("50", "MISSED");
  Settle();
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(CountUnseenMissed(), 1);
  EXPECT_EQ(U8(Model.MissedList[0].Name), "Frank F");
  // The unseen call keeps the idle screen from going to standby.
  RunFor(20000);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  Images();
  K(RK_BACK);  // the missed list
  EXPECT_EQ(Ui.UiState, UI_MISSED);
  EXPECT_EQ(U8(Model.TargetHandle), "frank");
  EXPECT_EQ(CountUnseenMissed(), 0);
  Settle();
  EXPECT_GE(Images().size(), 1u);  // the list was drawn
  Sent();
  K(RK_SEND);
  EXPECT_EQ(Sent(), std::vector<std::string>{"call frank"});
  Settle();
  EXPECT_EQ(Ui.UiState, UI_OUTGOING);
  K(RK_END);
  Settle();
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  // Now the idle screen can go to standby.
  RunFor(16000);
  EXPECT_EQ(Ui.UiState, UI_STANDBY);
}

// ------------------------------------------------------------ dialling a number
TEST_P(ScenarioTest, TypedNumberIsEditedAndDialled) {
  Contacts({"alice"});
  StartToIdle();
  Sent();
  for (int k : {RK_0, RK_4, RK_9, RK_7}) K(k);
  EXPECT_EQ(Ui.UiState, UI_DIAL);
  EXPECT_EQ(U8(Model.TargetHandle), "0497");
  auto sent = Sent();
  if (sync()) {
    // Each digit also goes into Skype's own window.
    EXPECT_TRUE(Contains(sent, "BTN_PRESSED 4"));
    EXPECT_TRUE(Contains(sent, "BTN_RELEASED 7"));
  } else {
    EXPECT_TRUE(sent.empty());
  }
  K(RK_BACK);
  EXPECT_EQ(U8(Model.TargetHandle), "049");
  K(RK_PLUS);
  EXPECT_EQ(U8(Model.TargetHandle), "049+");
  Settle();
  Sent();
  K(RK_SEND);
  sent = Sent();
  EXPECT_EQ(sent.back(), "call 049+");
  Settle();
  EXPECT_EQ(Ui.UiState, UI_OUTGOING);
  EXPECT_EQ(U8(Model.DialedList[0].Handle), "049+");
  const std::string id = skype.LastCallId();
  skype.PartnerRings(id);
  Settle();
  EXPECT_EQ(Ui.UiState, UI_OUTGOING);
  EXPECT_EQ(Model.IncomingRinging, 0);
  skype.PartnerAnswers(id);
  Settle();
  EXPECT_EQ(Ui.UiState, UI_TALK);
  EXPECT_EQ(Model.ReceivedCount, 0);  // placed, not received
  Sent();
  K(RK_END);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call " + id + " status finished"});
  Settle();
  EXPECT_EQ(Ui.UiState, UI_IDLE);
}

TEST_P(ScenarioTest, DeletingOnTheDialScreen) {
  Contacts({"alice"});
  StartToIdle();
  for (int k : {RK_1, RK_2, RK_3}) K(k);
  p.keys.events.clear();
  for (int i = 0; i < 3; ++i) K(RK_BACK);
  EXPECT_EQ(Model.TargetLength, 0);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  if (sync()) {
    // Tab once to select Skype's field, then Right and Backspace per key.
    const std::vector<KeyEvent> expected = {Down(9),  Up(9),  Down(39), Up(39), Down(8),  Up(8),
                                            Down(39), Up(39), Down(8),  Up(8),  Down(39), Up(39),
                                            Down(8),  Up(8)};
    EXPECT_EQ(p.keys.events, expected);
  } else {
    EXPECT_TRUE(p.keys.events.empty());
  }
}

// ------------------------------------------------------------ contacts
TEST_P(ScenarioTest, ContactsBrowsedAndSearchedByLetter) {
  skype.contacts = {{"anna", "", "Anna", "ONLINE"},    {"bert", "", "Bert", "ONLINE"},
                    {"carla", "", "Carla", "ONLINE"},  {"dora", "", "Dora", "ONLINE"},
                    {"emil", "", "Emil", "ONLINE"}};
  StartToIdle();
  Sent();
  K(RK_OK);
  if (sync()) {
    // Skype's own list is opened and searched: "focus" twice on the next
    // passes, then the list's first entry is selected.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"focus", "open contacts", "BTN_RELEASED DOWN", "BTN_RELEASED UP"}));
    Passes(2);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"focus", "focus", "BTN_RELEASED NO", "BTN_RELEASED DOWN", "BTN_RELEASED UP"}));
    // Skype reports its selection: the handset shows it.
    skype.Say("CONTACTS FOCUSED carla");
    Settle();
    EXPECT_EQ(Ui.UiState, UI_SEARCH);
    EXPECT_EQ(U8(Model.ShownName), "Carla");
    K(RK_DOWN);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"BTN_PRESSED DOWN", "BTN_RELEASED DOWN"}));
    K(RK_3);  // "D" typed into Skype's list
    EXPECT_EQ(Sent(), (std::vector<std::string>{"BTN_PRESSED NO", "BTN_RELEASED NO", "BTN_PRESSED D", "BTN_RELEASED D"}));
    skype.Say("CONTACTS FOCUSED dora");
    Settle();
    K(RK_SEND);
    EXPECT_EQ(Sent(), std::vector<std::string>{"call dora"});
  } else {
    EXPECT_EQ(Ui.UiState, UI_CONTACTS);
    EXPECT_EQ(U8(Model.TargetName), "Anna");
    K(RK_DOWN);
    K(RK_DOWN);
    EXPECT_EQ(U8(Model.TargetName), "Carla");
    K(RK_UP);
    EXPECT_EQ(U8(Model.TargetName), "Bert");
    // Letter search: "3" twice is "e".
    K(RK_3);
    EXPECT_EQ(U8(Model.TargetName), "Dora");
    K(RK_3);
    EXPECT_EQ(U8(Model.TargetName), "Emil");
    EXPECT_EQ(Model.ContactCursor, 4);
    Settle();
    Sent();
    K(RK_SEND);
    EXPECT_EQ(Sent(), std::vector<std::string>{"call emil"});
  }
  Settle();
  EXPECT_EQ(Ui.UiState, UI_OUTGOING);
}

// ------------------------------------------------------------ two calls
TEST_P(ScenarioTest, TwoCallsHeldResumedJoinedAndEnded) {
  Contacts({"alice"});
  StartToIdle();
  StartCallFrom("61", "gina", "Gina");
  K(RK_SEND);
  Settle();
  ASSERT_EQ(Ui.UiState, UI_TALK);
  // Hold the first call.
  Sent();
  K(RK_SEND);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 61 status onhold"});
  Settle();
  EXPECT_EQ(Model.CallHold[0], 1);
  // Resume it.
  K(RK_SEND);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 61 status inprogress"});
  Settle();
  EXPECT_EQ(Model.CallHold[0], 0);
  // A second call rings while the first one runs.
  skype.Ring("62", "hugo", "Hugo");
  Settle();
  EXPECT_EQ(Ui.UiState, UI_WAITING);
  Sent();
  K(RK_OK);  // answer it
  EXPECT_EQ(Ui.UiState, UI_TWO_CALLS);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 62 status inprogress"});
  Settle();
  EXPECT_EQ(Model.CallCount, 2);
  EXPECT_EQ(Ui.UiState, UI_TWO_CALLS);
  // Select the first call and hold it.
  K(RK_UP);
  EXPECT_EQ(Model.CallIndex, 0);
  Sent();
  K(RK_SEND);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 61 status onhold"});
  Settle();
  EXPECT_EQ(Model.CallHold[0], 1);
  // Join them.
  K(RK_OK);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 61 JOIN_CONFERENCE 62"});
  Settle();
  EXPECT_EQ(Ui.UiState, UI_CONFERENCE);
  int seconds = Model.CallSeconds;
  RunFor(3000);
  EXPECT_GE(Model.CallSeconds - seconds, 2);
  // End both.
  K(RK_END);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"set call 61 status finished", "set call 62 status finished"}));
  Settle();
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(Model.CallCount, 0);
}

// ------------------------------------------------------------ volume and contrast
TEST_P(ScenarioTest, VolumeDuringACallReturnsToTheTalkScreen) {
  Contacts({"alice"});
  StartToIdle();
  StartCallFrom("70", "ivy", "Ivy");
  K(RK_SEND);
  Settle();
  K(RK_UP);
  EXPECT_EQ(frame.Count("VolumeUp"), 1);
  EXPECT_EQ(Ui.UiState, UI_VOLUME);
  EXPECT_EQ(Ui.VolumeLevel, 0x9000 / 4095);
  K(RK_UP);  // the volume screen hands up/down to the talk state
  EXPECT_EQ(frame.Count("VolumeUp"), 2);
  EXPECT_EQ(Ui.ReturnState, UI_TALK);
  RunFor(3300);
  EXPECT_EQ(Ui.UiState, UI_TALK);
  K(RK_END);
  Settle();
}

TEST_P(ScenarioTest, ContrastKeysOnTheIdleScreen) {
  Contacts({"alice"});
  StartToIdle();
  int level = App.ContrastLevel;
  NewReports();
  K(RK_CONTRAST_UP);
  EXPECT_EQ(App.ContrastLevel, level + 3);
  EXPECT_EQ(Ui.UiState, UI_CONTRAST);
  Settle(100);
  auto ops = NewReports();
  ASSERT_GE(CountOp(ops, OP_CONTRAST), 1);
  EXPECT_EQ(CountOp(ops, OP_CONTRAST, level + 3), CountOp(ops, OP_CONTRAST));
  K(RK_UP);
  EXPECT_EQ(App.ContrastLevel, level + 6);
  EXPECT_GE(frame.Count("ShowContrast"), 2);
  RunFor(3300);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
}

// ------------------------------------------------------------ Skype offline
TEST_P(ScenarioTest, KeysWhileOfflineRestartTheAttach) {
  Contacts({"alice"});
  StartToIdle();
  skype.connStatus = "OFFLINE";
  skype.Say("CONNSTATUS OFFLINE");
  Settle();
  EXPECT_EQ(Ui.UiState, UI_DISCONNECTED);
  p.events.broadcasts.clear();
  Sent();
  K(RK_OK);
  ASSERT_EQ(p.events.broadcasts.size(), 1u);
  EXPECT_EQ(p.events.broadcasts[0].lParam, 5);
  EXPECT_EQ(App.ResetRequested, 1);
  Pass();
  auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], "get userstatus");  // from the key
  EXPECT_EQ(sent[1], "protocol 5");      // the reset on the next pass
  // Skype comes back: the once-a-second query sees it and the list reloads.
  skype.connStatus = "ONLINE";
  ASSERT_TRUE(RunUntil([] { return Ui.UiState == UI_IDLE && Model.ContactsReady == 1; }, 10000));
  EXPECT_TRUE(Contains(Sent(), "search friends"));
}

// ------------------------------------------------------------ shortcut
TEST_P(ScenarioTest, ShortcutKeyTypesTheConfiguredCombination) {
  p.registry.PutDword(kProgramKey, u"HotKey1Status", 1);
  p.registry.PutString(kProgramKey, u"HotKey1", u"Ctrl-Shift-F5");
  LoadHotKey(1);
  LoadHotKey(2);
  Contacts({"alice"});
  StartToIdle();
  K(RK_SHORTCUT);
  K(RK_SHORTCUT2);  // shortcut 2 is not enabled
  const std::vector<KeyEvent> expected = {Down(0x11), Down(0x10), Down(0x74), Up(0x74), Up(0x10), Up(0x11)};
  EXPECT_EQ(p.keys.events, expected);
}

}  // namespace
}  // namespace tl::test
