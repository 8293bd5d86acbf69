// HandleCallNotification, fed through ParseNotification as Skype's lines are.
#include "tests/native/skype/skype_fixture.h"
#include "skype/sip_state.h"

namespace tl::test {
namespace {

// Starts every test attached to Skype, with two contacts loaded and the idle screen showing. Call
// lines are dropped until the contacts are ready, so without LoadContacts the tests would see no
// calls at all.
class CallTest : public SkypeTest {
 protected:
  CallTest() {
    Attach();
    LoadContacts({u"alice", u"bob"}, {1, 1});
    Ui.UiState = UI_IDLE;
    Handset.Incoming_Ring = 1;  // buzzer: ringing leaves the loudspeaker alone
    // The fixed clock makes list times predictable: 4 May 2026, 13:07 appears in an entry as
    // "13:07 04/05", day before month.
    platform.clock.Set(2026, 5, 4, 13, 7, 0);
  }
  void Call(const std::u16string& rest) { Parse(u"CALL " + rest); }
  std::string Id(int k) { return Utf8(Model.CallId[k]); }
  // An incoming call that rang and whose partner is known.
  void Incoming(const std::u16string& id, const std::u16string& handle, const std::u16string& name) {
    // RINGING has to come first. It records the id as the call whose partner is wanted, and
    // partner answers about any other id are ignored.
    Call(id + u" STATUS RINGING");
    Call(id + u" PARTNER_HANDLE " + handle);
    Call(id + u" PARTNER_DISPNAME " + name);
  }
};

TEST_F(CallTest, IncomingCallRingsAndAsksForPartner) {
  Call(u"101 STATUS RINGING");
  EXPECT_EQ(Model.CallCount, 1);
  EXPECT_EQ(Id(0), "101");
  EXPECT_EQ(Utf8(Model.NewCallId), "101");
  EXPECT_EQ(Model.NewCallInfoDue, 1);
  EXPECT_EQ(Ui.UiState, UI_INCOMING);
  EXPECT_EQ(Model.IncomingRinging, 1);
  EXPECT_EQ(Ui.ActivityTimer, 15);
  EXPECT_EQ(Ui.RedrawNext, 1);
  EXPECT_EQ(Utf8(Model.CallStatusText[0]), "RINGING");
  EXPECT_EQ(Handset.SpeakerRequest, 0);
  EXPECT_TRUE(platform.trace.Contains("Call ID[0] = <101>\n"));
  EXPECT_TRUE(platform.trace.Contains("MODE is 3\n"));

  Call(u"101 PARTNER_HANDLE alice");
  EXPECT_EQ(Utf8(Model.CallPartnerHandle[0]), "alice");
  // The handle alone does not end the query. The display name, which comes second, does.
  EXPECT_EQ(Model.NewCallInfoDue, 1);
  Call(u"101 PARTNER_DISPNAME Alice Liddell");
  EXPECT_EQ(Utf8(Model.CallPartnerName[0]), "Alice Liddell");
  EXPECT_EQ(Utf8(Model.TargetHandle), "Alice Liddell");  // the scratch buffer
  EXPECT_EQ(Model.NewCallInfoDue, 0);
  // Handling the line only raises NewCallInfoDue. The commands that ask for the partner are not
  // sent from here.
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CallTest, LoudspeakerFollowsRingingAndTheSetting) {
  // The last two columns are the switch request and the resulting speaker state. A request is also
  // expected when the speaker is already off, as in the INPROGRESS row, because the handler does
  // not compare the old state first.
  struct Case {
    int incomingRing, manual, outgoing;
    const char16_t* status;
    int request, on;
  } cases[] = {
      {0, 0, 0, u"RINGING", 1, 1},     // loudspeaker is the incoming signal
      {1, 0, 0, u"RINGING", 0, 0},     // buzzer: left alone
      {2, 0, 0, u"RINGING", 0, 0},
      {0, 0, 1, u"RINGING", 1, 0},     // our own placed call ringing at the partner
      {1, 0, 0, u"INPROGRESS", 1, 0},  // any other status switches it off
      {0, 1, 0, u"RINGING", 0, 0},     // switched by hand: untouched
      {0, 1, 0, u"INPROGRESS", 0, 0},
  };
  for (const auto& c : cases) {
    // Each round has its own platform, so the link, the contacts flag and the screen are set again
    // before the line is parsed.
    TestPlatform fresh;
    Api.SkypeWindow = kSkypeWindow;
    // The flag is set directly because these rows need no contacts, only call lines that are not
    // dropped.
    Model.ContactsReady = 1;
    Ui.UiState = UI_IDLE;
    Handset.Incoming_Ring = c.incomingRing;
    Ui.SpeakerManual = static_cast<std::uint8_t>(c.manual);
    Model.OutgoingCall = c.outgoing;
    Handset.SpeakerOn = 0;
    Parse(u"CALL 9 STATUS " + U(c.status));
    EXPECT_EQ(Handset.SpeakerRequest, c.request) << c.incomingRing << Utf8(c.status);
    EXPECT_EQ(Handset.SpeakerOn, c.on) << c.incomingRing << Utf8(c.status);
  }
}

TEST_F(CallTest, AnsweredIncomingCallIsReceivedOnce) {
  Incoming(u"101", u"alice", u"Alice");
  Call(u"101 STATUS INPROGRESS");
  EXPECT_EQ(Ui.UiState, UI_TALK);
  EXPECT_EQ(Model.CallStart[0], platform.clock.Now());
  EXPECT_EQ(Model.IncomingRinging, 0);
  // The entry is made when the call is answered, from the partner details that arrived while it
  // rang.
  ASSERT_EQ(Model.ReceivedCount, 1);
  EXPECT_EQ(Utf8(Model.ReceivedList[0].Handle), "alice");
  EXPECT_EQ(Utf8(Model.ReceivedList[0].Name), "Alice");
  EXPECT_EQ(Utf8(Model.ReceivedList[0].Time), "13:07 04/05");

  // Hold and resume: no second entry, the start time stays.
  std::int64_t started = Model.CallStart[0];
  // A minute passes, so that a start time taken again on resuming would differ from the first one.
  platform.clock.Advance(60000);
  Call(u"101 STATUS LOCALHOLD");
  EXPECT_EQ(Model.CallHold[0], 1);
  Call(u"101 STATUS INPROGRESS");
  EXPECT_EQ(Model.CallHold[0], 0);
  EXPECT_EQ(Model.ReceivedCount, 1);
  EXPECT_EQ(Model.CallStart[0], started);
}

// The two ids share their first five characters, "12345", so a hold status for either one marks
// both calls. REMOTEHOLD sets 2, ONHOLD and LOCALHOLD set 1.
TEST_F(CallTest, HoldStatusesMatchFiveCharacters) {
  Call(u"12345a STATUS INPROGRESS");
  // The talk screen lets the second call in. While a first call is still ringing, a second one
  // would be refused.
  Ui.UiState = UI_TALK;
  Call(u"12345b STATUS RINGING");
  ASSERT_EQ(Model.CallCount, 2);
  Call(u"12345b STATUS REMOTEHOLD");
  EXPECT_EQ(Model.CallHold[0], 2);
  EXPECT_EQ(Model.CallHold[1], 2);
  Call(u"12345a STATUS ONHOLD");
  EXPECT_EQ(Model.CallHold[0], 1);
  EXPECT_EQ(Model.CallHold[1], 1);
  // A CONF_ID line switches to the conference screen even with the value 0, and it clears the hold
  // marks of both calls.
  Call(u"12345a CONF_ID 0");
  EXPECT_EQ(Ui.UiState, UI_CONFERENCE);
  EXPECT_EQ(Model.CallHold[0] | Model.CallHold[1], 0);
  Call(u"12345a STATUS INPROGRESS");  // a leg resumed inside the conference
  EXPECT_EQ(Ui.UiState, UI_CONFERENCE);
}

// Every ending status clears the call's slot, its timer and its flags, and returns to the idle
// screen. REFUSED also sends a chat message, and MISSED also adds a list entry.
TEST_F(CallTest, EndingStatuses) {
  struct Case {
    const char16_t* word;
    bool message, missed;
  } cases[] = {{u"REFUSED", true, false},
               {u"MISSED", false, true},
               {u"FINISHED", false, false},
               {u"CANCELLED", false, false},
               {u"FAILED", false, false}};
  for (const auto& c : cases) {
    TestPlatform fresh;
    Api.SkypeWindow = kSkypeWindow;
    LoadContacts({u"alice"});
    Ui.UiState = UI_IDLE;
    App.MicOn = 0;
    Incoming(u"101", u"alice", u"Alice");
    // Whatever was sent while the call was set up is thrown away, so that the comparison below
    // sees only what the ending causes.
    fresh.skype.Take();
    // A value other than zero, so that the reset can be seen. The microphone is switched off above
    // for the same reason.
    Model.CallSeconds = 42;
    Call(u"101 STATUS " + U(c.word));
    EXPECT_EQ(Model.CallCount, 0) << Utf8(c.word);
    EXPECT_EQ(Ui.UiState, UI_IDLE) << Utf8(c.word);
    EXPECT_EQ(Model.CallSeconds, 0);
    // The first characters are joined with OR, so the result is zero only if all three texts are
    // empty.
    EXPECT_EQ(Model.CallId[0][0] | Model.CallPartnerName[0][0] | Model.CallPartnerHandle[0][0], 0);
    EXPECT_EQ(App.MicOn, 1);
    EXPECT_EQ(Handset.MuteRequest, 1);
    // Exactly one phone event is raised for the end of the call.
    EXPECT_EQ(fresh.events.phoneEvents, std::vector<long>{8});
    EXPECT_EQ(Model.OutgoingCall | Model.IncomingRinging | Model.NewCallInfoDue, 0);
    std::vector<std::string> expected;
    // The chat is addressed to the partner's handle, not to the display name.
    if (c.message) expected.push_back("message alice Sorry, I am not available. I will call you back later");
    EXPECT_EQ(fresh.skype.Take(), expected) << Utf8(c.word);
    EXPECT_EQ(Model.MissedCount, c.missed ? 1 : 0) << Utf8(c.word);
    EXPECT_EQ(CountUnseenMissed(), c.missed ? 1 : 0);
  }
}

TEST_F(CallTest, MissedCallEntry) {
  Incoming(u"101", u"bob", u"Bob B");
  Call(u"101 STATUS MISSED");
  ASSERT_EQ(Model.MissedCount, 1);
  EXPECT_EQ(Utf8(Model.MissedList[0].Handle), "bob");
  EXPECT_EQ(Utf8(Model.MissedList[0].Name), "Bob B");
  EXPECT_EQ(Utf8(Model.MissedList[0].Time), "13:07 04/05");
  EXPECT_EQ(Model.MissedList[0].MissedUnseen, 1);
  // The name was known when the call ended, so there is nothing left to ask about the entry.
  EXPECT_EQ(Model.MissedInfoDue, 0);
}

TEST_F(CallTest, MissedCallWithoutNameAsksForPartner) {
  Call(u"55 STATUS RINGING");  // the partner's details never came
  Call(u"55 STATUS MISSED");
  ASSERT_EQ(Model.MissedCount, 1);
  // The entry is made at once with its texts empty, and the call's id is kept so that later
  // answers can fill it in.
  EXPECT_EQ(Model.MissedInfoDue, 1);
  EXPECT_EQ(Utf8(Model.MissedCallId), "55");
  QueryMissedCallPartner();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"get call 55 partner_handle", "get call 55 partner_dispname"}));
  Call(u"55 PARTNER_HANDLE carol");
  EXPECT_EQ(Utf8(Model.MissedList[0].Handle), "carol");
  // As with a ringing call, the query stays open after the handle and is closed by the display
  // name.
  EXPECT_EQ(Model.MissedInfoDue, 1);
  Call(u"55 PARTNER_DISPNAME Carol C");
  EXPECT_EQ(Utf8(Model.MissedList[0].Name), "Carol C");
  EXPECT_EQ(Model.MissedInfoDue, 0);
  EXPECT_EQ(Model.CallCount, 0);  // the answers do not bring the call back
}

// A partner answer counts only for the call asked about: a late one about
// another call (asked before a reset, or by a call recovery) must not name
// the call that rings now, nor end its query.
TEST_F(CallTest, PartnerAnswersAboutAnotherCallNameNobody) {
  Call(u"55 STATUS RINGING");
  Call(u"55 STATUS MISSED");
  ASSERT_EQ(Model.MissedInfoDue, 1);
  // Two queries are now open side by side: 55 for the missed entry and 61 for the ringing call.
  // The 77 below belongs to neither.
  Call(u"61 STATUS RINGING");
  ASSERT_EQ(Model.NewCallInfoDue, 1);
  Call(u"77 PARTNER_HANDLE stranger");
  Call(u"77 PARTNER_DISPNAME A Stranger");
  EXPECT_EQ(Model.NewCallInfoDue, 1);
  EXPECT_EQ(Model.MissedInfoDue, 1);
  EXPECT_EQ(Model.CallPartnerHandle[0][0] | Model.CallPartnerName[0][0], 0);
  EXPECT_EQ(Model.MissedList[0].Handle[0] | Model.MissedList[0].Name[0], 0);
  // Each call's own answers name it.
  Call(u"61 PARTNER_HANDLE dave");
  Call(u"61 PARTNER_DISPNAME Dave D");
  EXPECT_EQ(Utf8(Model.CallPartnerName[0]), "Dave D");
  EXPECT_EQ(Model.NewCallInfoDue, 0);
  Call(u"55 PARTNER_HANDLE carol");
  Call(u"55 PARTNER_DISPNAME Carol C");
  EXPECT_EQ(Utf8(Model.MissedList[0].Name), "Carol C");
  // The answer for 55 goes to the list entry alone. The slot of the ringing call keeps its own
  // name.
  EXPECT_EQ(Utf8(Model.CallPartnerName[0]), "Dave D");
  EXPECT_EQ(Model.MissedInfoDue, 0);
}

TEST_F(CallTest, MissedCallIsRecordedOnlyInTheRingingStatesAndTheReservedOne) {
  // The screen the handset shows when the call ends decides: idle, ringing,
  // waiting, and the value 22 that no screen takes yet.
  for (int state = 0; state <= UI_RECEIVED; ++state) {
    // Each state gets its own id, for example 122 for state 22, so no round can be taken for a
    // repeat of an earlier call.
    std::u16string id = Widen(std::to_string(100 + state).c_str());
    Incoming(id, u"bob", u"Bob B");
    // The screen is set after the call has rung, because RINGING itself changes the screen.
    Ui.UiState = state;
    // The list grows from round to round, so the difference is checked and not the total.
    int before = Model.MissedCount;
    Call(id + u" STATUS MISSED");
    bool recorded = state == UI_IDLE || state == UI_INCOMING || state == UI_WAITING || state == UI_RESERVED;
    EXPECT_EQ(Model.MissedCount - before, recorded ? 1 : 0) << "state " << state;
    EXPECT_EQ(Model.CallCount, 0) << "state " << state;
  }
}

TEST_F(CallTest, MissedOnlyCountsAnIncomingCallThatRang) {
  // A placed call that the partner missed is no missed call here.
  Call(u"7 STATUS ROUTING");
  // ROUTING marks the call as a placed one. The RINGING that follows then means the partner's
  // phone, so the screen stays and IncomingRinging is not set.
  EXPECT_EQ(Ui.UiState, UI_OUTGOING);
  Call(u"7 STATUS RINGING");
  EXPECT_EQ(Ui.UiState, UI_OUTGOING);
  EXPECT_EQ(Model.IncomingRinging, 0);
  Call(u"7 STATUS MISSED");
  EXPECT_EQ(Model.MissedCount, 0);
  EXPECT_EQ(Model.OutgoingCall, 0);
}

TEST_F(CallTest, ABridgesFailedCallStaysOnTheErrorScreenWithoutAChat) {
  // With the SIP bridge as the peer a failed call (refused credentials, no
  // answer) shows the call-error screen for its seconds; with Skype it ends as
  // every ending status does. No "message" chat goes out in either case.
  const struct {
    bool bridge;
    const char16_t* status;
    int state;
  } cases[] = {{true, u"FAILED", UI_CALL_ERROR}, {false, u"FAILED", UI_IDLE},
               {true, u"FINISHED", UI_IDLE},     {true, u"CANCELLED", UI_IDLE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.status) + (c.bridge ? " bridge" : " skype"));
    TestPlatform fresh;
    Api.SkypeWindow = kSkypeWindow;
    LoadContacts({u"alice"});
    Ui.UiState = UI_IDLE;
    // A SIPSTATE line is what marks the peer as a bridge. It does so even when it reports a
    // refused registration, as it does here.
    if (c.bridge) Parse(u"SIPSTATE REFUSED alice@example.org 403");
    Call(u"7 STATUS ROUTING");
    Call(u"7 PARTNER_HANDLE alice");
    Call(u"7 STATUS RINGING");
    fresh.skype.Take();
    Call(u"7 STATUS " + U(c.status));
    EXPECT_EQ(Model.CallCount, 0);
    EXPECT_EQ(Ui.UiState, c.state);
    EXPECT_EQ(Model.OutgoingCall, 0);
    // Otherwise the ending word stays in the status line, as it always did.
    EXPECT_EQ(Utf8(Model.CallStatusText[0]), c.state == UI_CALL_ERROR ? "CALL FAILED" : Utf8(c.status));
    EXPECT_EQ(Ui.FailedCallTimer, c.state == UI_CALL_ERROR ? kFailedCallSeconds : 0);
    // The timer is cleared by hand, so that one round's error screen does not reach into the next.
    Ui.FailedCallTimer = 0;
    EXPECT_EQ(fresh.skype.Take(), std::vector<std::string>{});
  }
  // An incoming call that fails while the bridge is the peer: the same.
  Parse(u"SIPSTATE REGISTERED alice@example.org");
  Incoming(u"9", u"alice", u"Alice");
  platform.skype.Take();
  Call(u"9 STATUS FAILED");
  EXPECT_EQ(Ui.UiState, UI_CALL_ERROR);
  EXPECT_EQ(platform.skype.Take(), std::vector<std::string>{});
}

TEST_F(CallTest, ABridgesReasonForACallPutsItOnTheErrorScreen) {
  // The reason line comes just before the end word(s): a busy or declined
  // call gets the error screen too, its reason kept for the screen.
  const struct {
    const char16_t* reason;  // nullptr: none sent
    std::vector<std::u16string> ends;
    int state;
    SipCallReason shown;
  } cases[] = {
      {u"NOENCRYPTION 488", {u"FAILED"}, UI_CALL_ERROR, SipCallReason::NoEncryption},
      {u"BUSY 486", {u"BUSY", u"FINISHED"}, UI_CALL_ERROR, SipCallReason::Busy},
      {u"DECLINED 603", {u"REFUSED"}, UI_CALL_ERROR, SipCallReason::Declined},
      {nullptr, {u"FAILED"}, UI_CALL_ERROR, SipCallReason::None},
      {nullptr, {u"BUSY", u"FINISHED"}, UI_IDLE, SipCallReason::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason ? Utf8(c.reason) : "no reason");
    TestPlatform fresh;
    Api.SkypeWindow = kSkypeWindow;
    LoadContacts({u"alice"});
    Ui.UiState = UI_IDLE;
    Parse(u"SIPSTATE REGISTERED alice@example.org");
    Call(u"7 STATUS ROUTING");
    Call(u"7 STATUS RINGING");
    // A reason for an earlier call is not this one's.
    Parse(u"SIPCALL 6 REASON TIMEOUT");
    if (c.reason) Parse(u"SIPCALL 7 REASON " + U(c.reason));
    // The words are sent in order and the result is checked after the last one, as BUSY is
    // followed by FINISHED.
    for (const auto& end : c.ends) Call(u"7 STATUS " + end);
    EXPECT_EQ(Model.CallCount, 0);
    EXPECT_EQ(Ui.UiState, c.state);
    EXPECT_EQ(Ui.FailedCallTimer, c.state == UI_CALL_ERROR ? kFailedCallSeconds : 0);
    if (c.state == UI_CALL_ERROR) {
      EXPECT_EQ(Utf8(Model.CallStatusText[0]), "CALL FAILED");
      // In the row without a reason this is None, which shows that the TIMEOUT sent for call 6 was
      // not taken over by call 7.
      EXPECT_EQ(Sip.FailedReason, c.shown);
    }
    Ui.FailedCallTimer = 0;
  }
}

TEST_F(CallTest, WithARealSkypeABusyCallEndsAsAlways) {
  // Lines a real Skype never sends change nothing when it is the peer.
  Call(u"7 STATUS ROUTING");
  Call(u"7 STATUS RINGING");
  Sent();
  // No SIPSTATE line came before, so the peer counts as Skype and the reason is not kept.
  Parse(u"SIPCALL 7 REASON BUSY 486");
  Call(u"7 STATUS BUSY");
  Call(u"7 STATUS FINISHED");
  EXPECT_EQ(Sent(), std::vector<std::string>{});
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(Ui.FailedCallTimer, 0);
  EXPECT_EQ(Utf8(Model.CallStatusText[0]), "FINISHED");
  EXPECT_EQ(Sip.FailedReason, SipCallReason::None);
}

TEST_F(CallTest, ThirdCallIsRefusedOnce) {
  Call(u"1 STATUS INPROGRESS");
  Call(u"2 STATUS INPROGRESS");
  ASSERT_EQ(Model.CallCount, 2);
  EXPECT_EQ(Ui.UiState, UI_TWO_CALLS);
  Sent();
  Call(u"3 STATUS RINGING");
  // Both slots are taken, so the third call is ended by command and gets no slot and no partner
  // query.
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 3 status finished"});
  EXPECT_EQ(Model.NewCallInfoDue, 0);
  Call(u"3 STATUS RINGING");
  Call(u"3 STATUS FINISHED");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Model.CallCount, 2);
  EXPECT_EQ(Id(0), "1");
  EXPECT_EQ(Id(1), "2");
  // A line about another call in between: the next line refuses again.
  Call(u"1 STATUS INPROGRESS");
  Call(u"3 STATUS RINGING");
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 3 status finished"});
}

TEST_F(CallTest, SecondCallWhileFirstRingsIsRefused) {
  Call(u"1 STATUS RINGING");
  ASSERT_EQ(Ui.UiState, UI_INCOMING);
  Call(u"2 STATUS RINGING");
  // A slot is still free here. The call is refused because the first one is still ringing.
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 2 status finished"});
  EXPECT_EQ(Model.CallCount, 1);
  EXPECT_EQ(Ui.UiState, UI_INCOMING);
}

TEST_F(CallTest, SecondCallWaitsDuringATalk) {
  Call(u"1 STATUS INPROGRESS");
  Call(u"2 STATUS RINGING");
  EXPECT_EQ(Model.CallCount, 2);
  // CallIndex points at the slot of the call that the last line was about, here the second one.
  EXPECT_EQ(Model.CallIndex, 1);
  EXPECT_EQ(Ui.UiState, UI_WAITING);
  EXPECT_TRUE(Sent().empty());
}

// When slot 0 is freed, everything in slot 1 moves down with it: id, names, status, hold mark and
// start time. Code that keeps a slot number across the end of a call would then point at the wrong
// one.
TEST_F(CallTest, EndingFirstOfTwoMovesSecondDown) {
  struct Case {
    const char16_t* secondStatus;
    int state;
  } cases[] = {{u"INPROGRESS", UI_TALK}, {u"RINGING", UI_OUTGOING}};
  for (const auto& c : cases) {
    TestPlatform fresh;
    Api.SkypeWindow = kSkypeWindow;
    LoadContacts({u"alice"});
    Ui.UiState = UI_IDLE;
    Call(u"1 STATUS INPROGRESS");
    Call(u"2 STATUS RINGING");
    Call(u"2 PARTNER_HANDLE bob");
    Call(u"2 PARTNER_DISPNAME Bob");
    if (TextEquals(c.secondStatus, u"INPROGRESS")) Call(u"2 STATUS INPROGRESS");
    // Read before the first call ends, since the move clears slot 1.
    std::int64_t secondStart = Model.CallStart[1];
    // A mark that no line here would set, so that finding 2 in slot 0 proves the move.
    Model.CallHold[1] = 2;
    Call(u"1 STATUS FINISHED");
    EXPECT_EQ(Model.CallCount, 1);
    EXPECT_EQ(Model.CallIndex, 0);
    EXPECT_EQ(Id(0), "2");
    EXPECT_EQ(Utf8(Model.CallPartnerName[0]), "Bob");
    EXPECT_EQ(Utf8(Model.CallPartnerHandle[0]), "bob");
    EXPECT_EQ(Utf8(Model.CallStatusText[0]), Utf8(c.secondStatus));
    EXPECT_EQ(Model.CallHold[0], 2);
    EXPECT_EQ(Model.CallStart[0], secondStart);
    EXPECT_EQ(Model.CallHold[1], 0);
    EXPECT_EQ(Model.CallStart[1], 0);
    // The vacated slot lends nothing to the next call.
    EXPECT_EQ(Model.CallId[1][0] | Model.CallPartnerName[1][0] | Model.CallPartnerHandle[1][0], 0);
    EXPECT_EQ(Ui.UiState, c.state) << Utf8(c.secondStatus);
  }
}

TEST_F(CallTest, OtherPropertiesStillTrackIds) {
  Call(u"1 STATUS INPROGRESS");
  Call(u"2 STATUS INPROGRESS");
  ASSERT_EQ(Model.CallIndex, 1);
  Ui.RedrawNext = 0;
  // A property that is not handled still selects the call's slot and moves the last id to
  // PrevNotifiedCallId, but it asks for no redraw.
  Call(u"1 VIDEO_STATUS NOT_AVAILABLE");
  EXPECT_EQ(Model.CallIndex, 0);
  EXPECT_EQ(Utf8(Model.NotifiedCallId), "1");
  EXPECT_EQ(Utf8(Model.PrevNotifiedCallId), "2");
  EXPECT_EQ(Ui.RedrawNext, 0);
  Call(u"3");  // an id alone
  EXPECT_EQ(Utf8(Model.NotifiedCallId), "3");
  // An id without a status is remembered as the last one notified, but it adds no call.
  EXPECT_EQ(Model.CallCount, 2);
}

TEST_F(CallTest, CallLinesBeforeListIsReadyAreDropped) {
  Model.ContactsReady = 0;
  Call(u"1 STATUS RINGING");
  EXPECT_EQ(Model.CallCount, 0);
  // The line is dropped before its id is even recorded, so it cannot affect how the next line is
  // compared.
  EXPECT_EQ(Model.NotifiedCallId[0], 0);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
}

TEST_F(CallTest, EndingUnknownCallAddsThenRemovesIt) {
  Call(u"8 STATUS FINISHED");
  EXPECT_EQ(Model.CallCount, 0);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  // No partner query may stay open for a call that has already gone.
  EXPECT_EQ(Model.NewCallInfoDue, 0);
}

TEST_F(CallTest, LongIdsAndPartnerValuesAreCut) {
  Call(u"123456789 STATUS RINGING");
  // Ids are kept to seven characters, so 123456789 becomes 1234567. Two calls with the same first
  // seven characters count as one.
  EXPECT_EQ(Id(0), "1234567");
  Call(u"123456789 STATUS INPROGRESS");  // the same call, compared as cut
  EXPECT_EQ(Model.CallCount, 1);
  Call(u"123456789 PARTNER_DISPNAME " + std::u16string(80, u'p'));
  // The name is cut twice: 80 characters become 63 in the scratch buffer, then 32 in the call's
  // slot.
  EXPECT_EQ(std::u16string(Model.TargetHandle), std::u16string(63, u'p'));
  EXPECT_EQ(std::u16string(Model.CallPartnerName[0]), std::u16string(32, u'p'));
  Call(u"123456789 STATUS " + std::u16string(50, u'S'));
  EXPECT_EQ(std::u16string(Model.CallStatusText[0]), std::u16string(31, u'S'));
}

TEST_F(CallTest, StrayCallIndexWritesNoSlot) {
  // The query is opened by hand with no call in the model, so that only CallIndex could name a
  // slot to write to.
  Model.NewCallInfoDue = 1;
  TextCopy(Model.NewCallId, u"77");
  Model.CallIndex = 9;
  Call(u"77 PARTNER_HANDLE x");
  Call(u"77 PARTNER_DISPNAME y");
  // The answer still ends the query although there was no valid slot for the name. Otherwise the
  // query would stay due for good.
  EXPECT_EQ(Model.NewCallInfoDue, 0);
  for (int k = 0; k < kMaxCalls; ++k) EXPECT_EQ(Model.CallPartnerHandle[k][0] | Model.CallPartnerName[k][0], 0);
}

}  // namespace
}  // namespace tl::test
