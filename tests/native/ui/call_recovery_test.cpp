// The calls Skype has come back to the handset after the contact list was
// reloaded, after a UI reset and after a re-attach: asked for, each handled
// as if its status lines had just come. The whole core with the scripted
// Skype peer, in virtual time.
#include "tests/native/ui/ui_fixture.h"

#include "skype/call_recovery.h"

namespace tl::test {
namespace {

class CallRecoveryTest : public UiTest {
 protected:
  void SetUp() override { Contacts({"ann", "ben", "cat"}); }

  void Ready() {
    StartToIdle();
    Sent();
  }

  // Skype's own call, whose lines the program did not read.
  void Unheard(const std::string& id, const std::string& partner, const std::string& name,
               const std::string& status, bool incoming, std::int64_t answeredAt = -1) {
    ScriptedSkype::Call c;
    c.id = id, c.partner = partner, c.partnerName = name, c.status = status, c.incoming = incoming;
    c.answeredAt = answeredAt;
    skype.calls[id] = c;
  }

  void RecoverNow() {
    {
      StateGuard g(StateLock);
      RecoverActiveCalls();
    }
    RunFor(300);
  }
};

// ------------------------------------------------ the recovery itself
TEST_F(CallRecoveryTest, ReadyListAsksForTheActiveCalls) {
  Attach();
  UiLoopStart();
  ASSERT_TRUE(RunUntil([] { return Model.ContactsReady == 1; }, 60000));
  RunFor(100);
  auto sent = Sent();
  const int last = IndexOf(sent, "get user cat buddystatus");
  const int search = IndexOf(sent, "search activecalls");
  ASSERT_GE(search, 0);
  EXPECT_GT(search, last);  // once the list is ready, not before
  // No call: nothing more is asked, and the idle screen stays.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.rfind("get call", 0) == 0; }), 0);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
}

TEST_F(CallRecoveryTest, CallThatRangDuringTheLoadShowsAndIsAnswered) {
  for (int i = 0; i < 300; ++i) skype.contacts.push_back({"c" + std::to_string(i), "C " + std::to_string(i), "", "ONLINE"});
  Attach();
  UiLoopStart();
  ASSERT_TRUE(RunUntil([] { return Model.NameStepDue == 1 && Model.ContactCursor > 100; }, 60000));
  skype.Ring("31", "dan", "Dan D");
  Passes(3);
  EXPECT_EQ(Model.CallCount, 0);  // dropped while the list loads
  ASSERT_TRUE(RunUntil([] { return Ui.UiState == UI_INCOMING; }, 60000)) << Ui.UiState;
  RunFor(100);
  EXPECT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Dan D");
  EXPECT_EQ(U8(Model.CallPartnerHandle[0]), "dan");
  EXPECT_EQ(Model.IncomingRinging, 1);
  // Its partner is traced as a heard call's is.
  EXPECT_TRUE(p.trace.Contains("User <dan> is Calling ! \n"));
  auto sent = Sent();
  for (const char* q : {"type", "partner_handle", "partner_dispname", "duration", "status"})
    EXPECT_TRUE(Contains(sent, std::string("get call 31 ") + q)) << q;
  Key(RK_SEND);
  RunFor(100);
  EXPECT_TRUE(Contains(Sent(), "set call 31 status inprogress"));
  EXPECT_EQ(Ui.UiState, UI_TALK);
  EXPECT_EQ(Model.ReceivedCount, 1);  // it rang here and was answered here
}

// A fresh process for each row of a table.
class Fresh : public CallRecoveryTest {
 public:
  Fresh() { SetUp(); }
  void TestBody() override {}
  using CallRecoveryTest::Ready;
  using CallRecoveryTest::RecoverNow;
  using CallRecoveryTest::Unheard;
  using UiTest::Contains;
  using UiTest::Key;
  using UiTest::p;
  using UiTest::RunFor;
  using UiTest::Sent;
  using UiTest::U8;
};

TEST(CallRecoveryTableTest, EachStatusComesBackAsIfItsLinesHadJustCome) {
  const struct {
    const char* status;
    bool incoming;
    int state;
    int hold;
    int ringing;   // IncomingRinging
    int outgoing;  // OutgoingCall
    bool sendTakesIt;  // the send key answers it, or resumes it
  } rows[] = {
      {"RINGING", true, UI_INCOMING, 0, 1, 0, true},
      {"RINGING", false, UI_OUTGOING, 0, 0, 1, false},  // rings at the far end, not here
      {"ROUTING", false, UI_OUTGOING, 0, 0, 1, false},
      {"INPROGRESS", true, UI_TALK, 0, 0, 0, false},
      {"INPROGRESS", false, UI_TALK, 0, 0, 1, false},
      {"LOCALHOLD", true, UI_TALK, 1, 0, 0, true},
      {"REMOTEHOLD", false, UI_TALK, 2, 0, 1, false},  // held by the partner
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.status) + (row.incoming ? " incoming" : " outgoing"));
    Fresh t;
    t.Ready();
    const bool answered = row.status[0] != 'R';
    const std::int64_t now = t.p.clock.Now();
    t.Unheard("40", "eve", "Eve E", row.status, row.incoming, answered ? now - 75 : -1);
    t.RecoverNow();
    EXPECT_EQ(Model.CallCount, 1);
    EXPECT_EQ(Ui.UiState, row.state);
    EXPECT_EQ(t.U8(Model.CallStatusText[0]), row.status);
    EXPECT_EQ(t.U8(Model.CallPartnerName[0]), "Eve E");
    EXPECT_EQ(t.U8(Model.CallPartnerHandle[0]), "eve");
    EXPECT_EQ(Model.CallHold[0], row.hold);
    EXPECT_EQ(Model.IncomingRinging, row.ringing);
    EXPECT_EQ(Model.OutgoingCall, row.outgoing);
    EXPECT_EQ(Model.NewCallInfoDue, 0);  // the partner came with the answers
    // The call's time from DURATION (the answers took a few passes).
    if (answered) {
      EXPECT_NEAR(t.p.clock.Now() - Model.CallStart[0], 75, 1);
    }
    EXPECT_EQ(Model.ReceivedCount, 0);  // recovered, not answered here
    EXPECT_FALSE(t.Contains(t.Sent(), "set call 40 status finished"));
    // The send key answers a call that rings here and resumes a held one,
    // and does nothing to one placed from here.
    t.Key(RK_SEND);
    t.RunFor(100);
    EXPECT_EQ(t.Contains(t.Sent(), "set call 40 status inprogress"), row.sendTakesIt);
  }
}

TEST_F(CallRecoveryTest, ACallInProgressAndOneRingingAreBothKept) {
  Ready();
  const std::int64_t now = p.clock.Now();
  // Skype lists the ringing call first; taken in that order, the ringing call
  // would make the program turn away the one in progress.
  Unheard("50", "fay", "Fay F", "RINGING", true);
  Unheard("60", "gus", "Gus G", "INPROGRESS", true, now - 30);
  RecoverNow();
  auto sent = Sent();
  EXPECT_FALSE(Contains(sent, "set call 50 status finished"));
  EXPECT_FALSE(Contains(sent, "set call 60 status finished"));
  ASSERT_EQ(Model.CallCount, 2);
  EXPECT_EQ(U8(Model.CallId[0]), "60");
  EXPECT_EQ(U8(Model.CallId[1]), "50");
  EXPECT_EQ(Ui.UiState, UI_WAITING);
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Gus G");
  EXPECT_EQ(U8(Model.CallPartnerName[1]), "Fay F");
}

TEST_F(CallRecoveryTest, TableCallsAreBroughtInLineWithSkype) {
  Ready();
  // Two calls the program knows; meanwhile one ended and the other was
  // answered in Skype's own window, and neither line was read.
  skype.Ring("70", "hal", "Hal H");
  RunFor(200);
  skype.Status("70", "INPROGRESS");
  RunFor(200);
  skype.Ring("71", "ida", "Ida I");
  RunFor(200);
  ASSERT_EQ(Model.CallCount, 2);
  ASSERT_EQ(Ui.UiState, UI_WAITING);
  skype.calls["70"].status = "FINISHED";
  skype.calls["71"].status = "INPROGRESS";
  skype.calls["71"].answeredAt = p.clock.Now() - 5;
  RecoverNow();
  ASSERT_EQ(Model.CallCount, 1);
  EXPECT_EQ(U8(Model.CallId[0]), "71");
  EXPECT_EQ(U8(Model.CallStatusText[0]), "INPROGRESS");
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Ida I");
  EXPECT_EQ(Ui.UiState, UI_TALK);
  EXPECT_NEAR(p.clock.Now() - Model.CallStart[0], 5, 1);
  // Nothing listed: the last call ended unheard.
  skype.calls["71"].status = "FINISHED";
  RecoverNow();
  EXPECT_EQ(Model.CallCount, 0);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
}

TEST_F(CallRecoveryTest, ResetDuringACallShowsTheCallAgain) {
  Ready();
  skype.Ring("80", "jo", "Jo J");
  RunFor(200);
  Key(RK_SEND);
  ASSERT_TRUE(RunUntil([] { return Ui.UiState == UI_TALK; }, 2000));
  RunFor(4000);
  // The handset is plugged in again: the UI resets.
  App.ResetRequested = 1;
  Pass();
  EXPECT_EQ(Model.CallCount, 0);
  EXPECT_EQ(Model.ContactsReady, 0);  // the reset emptied the list
  ASSERT_TRUE(RunUntil([] { return Model.ContactsReady == 1 && Ui.UiState == UI_TALK; }, 30000)) << Ui.UiState;
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Jo J");
  EXPECT_GE(p.clock.Now() - Model.CallStart[0], 4);
  EXPECT_EQ(Model.ReceivedCount, 1);  // the answer's entry, not a second one
  Key(RK_END);
  RunFor(200);
  EXPECT_TRUE(Contains(Sent(), "set call 80 status finished"));
  EXPECT_EQ(Model.CallCount, 0);
}

TEST_F(CallRecoveryTest, ReloadWhileACallRingsKeepsItOnTheScreen) {
  Ready();
  skype.Ring("90", "kim", "Kim K");
  RunFor(200);
  ASSERT_EQ(Ui.UiState, UI_INCOMING);
  // A connection change reloads the list, which shows the loading screen.
  skype.Say("CONNSTATUS CONNECTING");
  skype.Say("CONNSTATUS ONLINE");
  ASSERT_TRUE(RunUntil([] { return Model.ContactsReady == 0; }, 2000));
  ASSERT_TRUE(RunUntil([] { return Model.ContactsReady == 1; }, 30000));
  RunFor(200);
  EXPECT_EQ(Ui.UiState, UI_INCOMING);
  EXPECT_EQ(Model.CallCount, 1);
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Kim K");
}

TEST_F(CallRecoveryTest, ReloadEndsThePartnerQueriesItWouldStarve) {
  Ready();
  skype.silent = {"get call"};  // the answers do not come before the reload
  skype.Ring("95", "lee", "Lee L");
  RunFor(50);
  ASSERT_EQ(Model.NewCallInfoDue, 1);
  {
    StateGuard g(StateLock);
    Model.MissedInfoDue = 1;
    ParseNotification(u"USERSTATUS LOGGEDOUT");
    ParseNotification(u"USERSTATUS ONLINE");  // a log-in: the list loads again
  }
  EXPECT_EQ(Model.ContactsReady, 0);
  EXPECT_EQ(Model.NewCallInfoDue, 0);
  EXPECT_EQ(Model.MissedInfoDue, 0);
  skype.silent.clear();
  ASSERT_TRUE(RunUntil([] { return Model.ContactsReady == 1; }, 30000));
  RunFor(200);
  EXPECT_EQ(Ui.UiState, UI_INCOMING);
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Lee L");
}

TEST_F(CallRecoveryTest, ErrorWhileAskingTakesTheCallsWhoseStatusCame) {
  Ready();
  Unheard("41", "max", "Max M", "RINGING", true);
  Unheard("42", "ned", "Ned N", "INPROGRESS", true, p.clock.Now());
  skype.silent = {"get call 42 status"};  // that question fails below
  {
    StateGuard g(StateLock);
    RecoverActiveCalls();
  }
  RunFor(100);
  EXPECT_EQ(Model.CallCount, 0);  // still asking
  skype.Say("ERROR 11 Invalid call id");
  RunFor(100);
  ASSERT_EQ(Model.CallCount, 1);
  EXPECT_EQ(U8(Model.CallId[0]), "41");
  EXPECT_EQ(Model.RecoveredCount, 0);
  // Later lines about the other call are the call handler's again.
  skype.silent.clear();
  skype.Status("42", "FINISHED");
  RunFor(100);
  EXPECT_EQ(Model.CallCount, 1);
  EXPECT_EQ(Model.RecoveredCount, 0);
}

// The pass ends with the last contact's buddy status; a later status line
// about that contact (a change on Skype's side) leaves the ready list ready
// and asks for the active calls no second time.
TEST_F(CallRecoveryTest, ALaterStatusLineForTheLastContactAsksForNoCallsAgain) {
  Ready();
  const std::vector<std::string> lines = {"USER cat BUDDYSTATUS 3", "USER cat ONLINESTATUS AWAY",
                                          "USER cat FULLNAME Cat Again", "USER cat BUDDYSTATUS 3"};
  for (const auto& line : lines) skype.Say(line);
  RunFor(500);
  const auto sent = Sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("search activecalls")), 0);
  EXPECT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(Model.ActiveCallsDue, 0);
}

// An error line between the list of calls and the questions about them is
// not about those questions (none is out yet): the recovery goes on, asks,
// and brings the call back.
TEST_F(CallRecoveryTest, AnErrorBetweenTheListAndItsQuestionsLeavesTheRecoveryGoing) {
  Ready();
  Unheard("43", "ann", "Ann A", "INPROGRESS", true, p.clock.Now());
  {
    StateGuard g(StateLock);
    RecoverActiveCalls();
  }
  ASSERT_TRUE(RunUntil([&] { return Contains(p.skype.sent, "search activecalls"); }, 1000));
  {
    // The list and an error come together, before the loop's next pass.
    StateGuard g(StateLock);
    ASSERT_EQ(skype.Deliver(), 1);  // CALLS 43
    ASSERT_EQ(Model.RecoveryQueriesDue, 1);
    ParseNotification(u"ERROR 68 Access denied");
    EXPECT_EQ(Model.RecoveredCount, 1) << "still under way";
  }
  ASSERT_TRUE(RunUntil([] { return Model.CallCount == 1 && Model.RecoveredCount == 0; }, 3000));
  const auto sent = Sent();
  EXPECT_TRUE(Contains(sent, "get call 43 status"));
  EXPECT_TRUE(Contains(sent, "get call 43 partner_dispname"));
  EXPECT_EQ(U8(Model.CallId[0]), "43");
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Ann A");
  RunFor(200);
  EXPECT_EQ(Ui.UiState, UI_TALK);
}

// A second attach, with the API announced first (Skype started again: the
// UI resets) or alone (the link was lost and the same Skype attaches again),
// asks for the calls again once the list is ready and brings back the call
// Skype still has, once.
class SecondAttachTest : public CallRecoveryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondAttachTest, BringsBackTheCall) {
  const bool announced = GetParam();
  Ready();
  skype.Ring("44", "ben", "Ben B");
  RunFor(200);
  Key(RK_SEND);
  ASSERT_TRUE(RunUntil([] { return Ui.UiState == UI_TALK; }, 2000));
  Sent();
  {
    StateGuard g(StateLock);
    if (announced) HandleAttachAnswer(0x5C1, ATTACH_API_AVAILABLE, nullptr);
    HandleAttachAnswer(0x5C1, ATTACH_SUCCESS, nullptr);
  }
  ASSERT_TRUE(RunUntil([] { return Model.ContactsReady == 1 && Ui.UiState == UI_TALK && !CallRecoveryStepDue() &&
                                   Model.RecoveredCount == 0; },
                       30000))
      << Ui.UiState;
  RunFor(300);
  const auto sent = Sent();
  EXPECT_TRUE(Contains(sent, "protocol 5"));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("search activecalls")), 1);
  EXPECT_EQ(Api.SkypeWindow, 0x5C1u);
  ASSERT_EQ(Model.CallCount, 1);
  EXPECT_EQ(U8(Model.CallId[0]), "44");
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Ben B");
  EXPECT_EQ(Model.ReceivedCount, 1) << "the answer's entry, not a second one";
}

INSTANTIATE_TEST_SUITE_P(AnnouncedOrNot, SecondAttachTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ApiAnnouncedThenAttached" : "AttachedAlone");
                         });

// The list loads again while the questions about a listed call are out: the
// recovery is dropped with the list and made again once the list is ready,
// so the call comes back once, not twice and not never.
TEST_F(CallRecoveryTest, AListReloadDuringARecoveryRecoversOnceTheListIsReady) {
  Ready();
  Unheard("45", "cat", "Cat C", "INPROGRESS", true, p.clock.Now());
  skype.silent = {"get call 45 duration"};  // the recovery waits for it
  {
    StateGuard g(StateLock);
    RecoverActiveCalls();
  }
  RunFor(300);
  ASSERT_EQ(Model.RecoveredCount, 1) << "under way";
  ASSERT_EQ(Model.CallCount, 0);
  skype.Say("USERSTATUS LOGGEDOUT");
  skype.Say("USERSTATUS ONLINE");  // a log-in: the list loads again
  ASSERT_TRUE(RunUntil([] { return Model.ContactsReady == 0; }, 2000));
  EXPECT_EQ(Model.RecoveredCount, 0) << "dropped with the list";
  skype.silent.clear();
  skype.Say("CALL 45 DURATION 3");  // the old question's late answer, while the list loads
  ASSERT_TRUE(RunUntil([] { return Model.ContactsReady == 1; }, 30000));
  ASSERT_TRUE(RunUntil([] { return Model.CallCount == 1 && Model.RecoveredCount == 0; }, 3000));
  RunFor(500);
  EXPECT_EQ(Model.CallCount, 1);
  EXPECT_EQ(U8(Model.CallId[0]), "45");
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Cat C");
  EXPECT_EQ(Ui.UiState, UI_TALK);
}

}  // namespace
}  // namespace tl::test
