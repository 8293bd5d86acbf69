// The numbered handset actions: the commands each sends, in order, and what
// they change in the model and the UI state.
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

// Each test sets up Model and Ui by hand, runs actions by number and compares Sent() with the
// exact commands expected. Sent() returns what was sent since it was last read, so an exact match
// also shows that nothing extra went out.
class ActionTest : public UiTest {
 protected:
  ActionTest() {
    Attach();
    // The scripted peer stays silent, so what changes in the model after Run comes from the action
    // and not from a reply.
    skype.answer = false;
  }

  // Holds StateLock for the action alone; the checks that follow run without it. The parameter is
  // an int so that a test can also pass numbers such as 99 and -1.
  void Run(int n) {
    StateGuard g(StateLock);
    RunAction(static_cast<ActionNumber>(n));
  }

  // A digit key tapped `taps` times from no letter: the cursor and the
  // target it leaves.
  struct LetterJump {
    char16_t key;
    int taps;
    int cursor;
    // The expected TargetName: the contact's name, or the letter itself when the search finds no
    // one.
    const char* name;
  };
  template <std::size_t N>
  void ExpectLetterJumps(const LetterJump (&cases)[N]) {
    // SearchLetter goes back to 0 so that the first tap gives the key's first letter. Each tap
    // runs a search of its own and the last one is checked. The cursor is not reset between cases,
    // so an expected 0 after a case that ended on 2 shows that the action moved it.
    for (const auto& c : cases) {
      Ui.SearchLetter = 0;
      Model.LastKeyChar = c.key;
      for (int i = 0; i < c.taps; ++i) Run(ACT_LETTER);
      EXPECT_EQ(Model.ContactCursor, c.cursor) << c.name;
      EXPECT_EQ(U8(Model.TargetName), c.name);
    }
  }

  // Fills the contact table in the order given, without sorting; letter searches need a list
  // already sorted. The handle is "h_" plus the name, so a check can tell which of the two was
  // used. The target stays as it was.
  void LoadList(const std::vector<std::u16string>& names) {
    ClearContacts();
    for (std::size_t i = 0; i < names.size(); ++i) {
      TextCopy(Model.ContactHandle[i], (u"h_" + names[i]).c_str());
      TextCopy(Model.ContactName[i], names[i].c_str());
    }
    Model.ContactCount = static_cast<int>(names.size());
    Model.ContactsReady = 1;
  }

  // Sets the ids and the count and nothing else: partner names, handles and CallIndex keep what
  // the test gave them before.
  void TwoCalls(const char16_t* id0, const char16_t* id1) {
    TextCopy(Model.CallId[0], id0);
    TextCopy(Model.CallId[1], id1);
    Model.CallCount = 2;
  }
};

TEST_F(ActionTest, DialSendsCallAndRecordsIt) {
  LoadList({u"Anna", u"Bob"});
  Model.ContactCursor = 1;
  TextCopy(Model.TargetHandle, u"h_Bob");
  TextCopy(Model.TargetName, u"Bob");
  Run(ACT_DIAL);
  EXPECT_EQ(Sent(), std::vector<std::string>{"call h_Bob"});
  EXPECT_EQ(Model.OutgoingCall, 1);
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Bob");
  ASSERT_EQ(Model.DialedCount, 1);
  EXPECT_EQ(U8(Model.DialedList[0].Handle), "h_Bob");
  EXPECT_EQ(U8(Model.DialedList[0].Name), "Bob");
  // Hour and minute, then day before month: 18 can only be the day.
  EXPECT_EQ(U8(Model.DialedList[0].Time), "10:20 18/12");
  EXPECT_EQ(Ui.RedrawRequest, 1);
  EXPECT_TRUE(p.trace.Contains("Now call... \n"));

  // With a call in the table the new partner goes into slot 1.
  Model.CallCount = 1;
  // Slot 0 still names Bob from the first dial, and a dial is refused while the cursor contact is
  // already a partner, so the cursor has to move to Anna.
  Model.ContactCursor = 0;
  TextCopy(Model.TargetHandle, u"h_Anna");
  TextCopy(Model.TargetName, u"Anna");
  // A leftover handle, to show that dialling empties slot 1's handle while it fills in the name.
  TextCopy(Model.CallPartnerHandle[1], u"stale");
  Run(ACT_DIAL);
  EXPECT_EQ(Sent(), std::vector<std::string>{"call h_Anna"});
  EXPECT_EQ(U8(Model.CallPartnerName[1]), "Anna");
  EXPECT_EQ(U8(Model.CallPartnerHandle[1]), "");
  EXPECT_EQ(Model.DialedCount, 2);
}

TEST_F(ActionTest, DialRefusesEmptyTargetAndContactAlreadyInCall) {
  LoadList({u"Anna", u"Bob"});
  // The target handle is still empty here, since LoadList fills just the contact table.
  Run(ACT_DIAL);
  EXPECT_TRUE(Sent().empty());
  // Bob is the cursor contact and already the partner of call slot 0.
  Model.ContactCursor = 1;
  Model.CallCount = 1;
  // Slot 0 gets a partner name but no handle, and TargetName stays empty, so the match that stops
  // this dial is between the cursor contact's name and the partner's name.
  TextCopy(Model.CallPartnerName[0], u"Bob");
  TextCopy(Model.TargetHandle, u"h_Bob");
  Run(ACT_DIAL);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Model.DialedCount, 0);
  EXPECT_EQ(Model.OutgoingCall, 0);
}

// With no contact chosen there is no name to take over, so the typed handle is copied into
// TargetName and from there the history entry shows the number too.
TEST_F(ActionTest, DialTypedNumberUsesItAsName) {
  TextCopy(Model.TargetHandle, u"+4930123");
  Model.TargetLength = 8;
  Run(ACT_DIAL_TYPED);
  EXPECT_EQ(Sent(), std::vector<std::string>{"call +4930123"});
  EXPECT_EQ(U8(Model.TargetName), "+4930123");
  EXPECT_EQ(U8(Model.DialedList[0].Name), "+4930123");
}

TEST_F(ActionTest, CallCommandsUseTheSelectedAndBothIds) {
  TwoCalls(u"11", u"12");
  // Selects slot 1, so the single-call commands must carry id 12; the commands for both calls go
  // to slot 0 first and ignore the selection.
  Model.CallIndex = 1;
  const std::pair<int, std::vector<std::string>> cases[] = {
      {ACT_ANSWER, {"set call 12 status inprogress"}},
      {ACT_RESUME, {"set call 12 status inprogress"}},
      {ACT_HANGUP, {"set call 12 status finished"}},
      {ACT_HOLD, {"set call 12 status onhold"}},
      {ACT_HOLD_BOTH, {"set call 11 status onhold", "set call 12 status onhold"}},
      {ACT_RESUME_BOTH, {"set call 11 status inprogress", "set call 12 status inprogress"}},
      {ACT_HANGUP_BOTH, {"set call 11 status finished", "set call 12 status finished"}},
      {ACT_CONFERENCE, {"set call 11 JOIN_CONFERENCE 12"}},
  };
  // The rows share one call table. The join row still finds 11 and 12 after the hang-up rows, so
  // these actions send their commands without removing the calls from the table.
  for (const auto& [n, expected] : cases) {
    Run(n);
    EXPECT_EQ(Sent(), expected) << "action " << n;
  }
}

// The empty id is put into the command as it is, which leaves two spaces after "call".
TEST_F(ActionTest, EmptySlotGivesEmptyId) {
  Run(ACT_ANSWER);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call  status inprogress"});
}

TEST_F(ActionTest, ConferencePausesTwiceAndSendsOnlyTheJoin) {
  TwoCalls(u"11", u"12");
  // Both calls are held, to show that the join goes out alone, with no resume for either.
  Model.CallHold[0] = 1;
  Model.CallHold[1] = 1;
  // The counter runs on from the set-up, so the action's own pauses are the difference.
  std::uint64_t before = p.clock.sleptMs;
  Run(ACT_CONFERENCE);
  EXPECT_EQ(p.clock.sleptMs - before, 2u);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 11 JOIN_CONFERENCE 12"});
}

TEST_F(ActionTest, RefuseRecordsTheCallerFirst) {
  TextCopy(Model.CallId[0], u"31");
  TextCopy(Model.CallPartnerHandle[0], u"carol");
  TextCopy(Model.CallPartnerName[0], u"Carol C");
  Model.CallCount = 1;
  // CallIndex has not been set, and the id comes from slot 0. A refused call is recorded in the
  // dialled list, newest entry at index 0.
  Run(ACT_REFUSE);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 31 status finished"});
  EXPECT_EQ(U8(Model.DialedList[0].Handle), "carol");
  EXPECT_EQ(U8(Model.DialedList[0].Name), "Carol C");

  // With two calls: the target's handle and slot 1's name.
  TwoCalls(u"31", u"32");
  Model.CallIndex = 1;
  // Slot 1 is given a name but no handle, so "dave" can only have come from the target. Slot 0
  // still holds Carol's data, which must not appear in the new entry.
  TextCopy(Model.TargetHandle, u"dave");
  TextCopy(Model.CallPartnerName[1], u"Dave D");
  Run(ACT_REFUSE);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 32 status finished"});
  EXPECT_EQ(U8(Model.DialedList[0].Handle), "dave");
  EXPECT_EQ(U8(Model.DialedList[0].Name), "Dave D");
}

TEST_F(ActionTest, ReloadEmptiesTheListAndAsksForFriends) {
  LoadList({u"Anna", u"Bob"});
  Model.OnlineCount = 2;
  Ui.SearchLetter = u'b';
  // As the peer does not answer the search, the emptied list and the loading state are still there
  // to check.
  Run(ACT_RELOAD);
  EXPECT_EQ(Sent(), std::vector<std::string>{"search friends"});
  EXPECT_EQ(Model.ContactCount, 0);
  EXPECT_EQ(Model.OnlineCount, 0);
  // After a reload the cursor rests on 1, not 0.
  EXPECT_EQ(Model.ContactCursor, 1);
  EXPECT_EQ(Ui.SearchLetter, 0);
  EXPECT_EQ(Ui.UiState, UI_LOADING);
  EXPECT_EQ(U8(Model.ContactName[0]), "");
}

TEST_F(ActionTest, PickHistoryEntries) {
  PushHistory(HISTORY_DIALED);
  TextCopy(Model.DialedList[0].Handle, u"d1");
  TextCopy(Model.DialedList[0].Name, u"Dial One");
  PushHistory(HISTORY_RECEIVED);
  TextCopy(Model.ReceivedList[0].Handle, u"r1");
  TextCopy(Model.ReceivedList[0].Name, u"Recv One");
  PushHistory(HISTORY_MISSED);
  TextCopy(Model.MissedList[0].Handle, u"m1");
  TextCopy(Model.MissedList[0].Name, u"Miss One");
  Model.MissedList[0].MissedUnseen = 1;
  // A leftover length from typed digits. Picking an entry sets it to 0, so the picked handle does
  // not count as typed text.
  Model.TargetLength = 5;

  Run(ACT_PICK_DIALED);
  EXPECT_EQ(U8(Model.TargetHandle), "d1");
  EXPECT_EQ(U8(Model.TargetName), "Dial One");
  EXPECT_EQ(Model.TargetLength, 0);
  Run(ACT_PICK_RECEIVED);
  EXPECT_EQ(U8(Model.TargetHandle), "r1");
  // Picking from another list leaves the missed call unseen; picking the missed entry itself is
  // what marks it as seen.
  EXPECT_EQ(CountUnseenMissed(), 1);
  Run(ACT_PICK_MISSED);
  EXPECT_EQ(U8(Model.TargetName), "Miss One");
  EXPECT_EQ(CountUnseenMissed(), 0);
  EXPECT_TRUE(Sent().empty());
}

// With three contacts, up from 0 gives 2 and down from 2 gives 0. Each step also copies the
// contact's handle and name into the target.
TEST_F(ActionTest, ContactUpAndDownWrap) {
  LoadList({u"Anna", u"Bob", u"Carl"});
  Model.ContactCursor = 0;
  Run(ACT_CONTACT_UP);
  EXPECT_EQ(Model.ContactCursor, 2);
  EXPECT_EQ(U8(Model.TargetName), "Carl");
  EXPECT_EQ(U8(Model.TargetHandle), "h_Carl");
  Run(ACT_CONTACT_DOWN);
  EXPECT_EQ(Model.ContactCursor, 0);
  Run(ACT_CONTACT_DOWN);
  EXPECT_EQ(Model.ContactCursor, 1);
  EXPECT_EQ(U8(Model.TargetName), "Bob");
  // The trace counts from one: cursor 1 is printed as position 2.
  EXPECT_TRUE(p.trace.Contains("Name position now is 2 and the name is Bob\n"));
  // Stepping ends a letter search: the letter goes back to 0, so the next digit key starts again
  // at its first letter.
  Ui.SearchLetter = u'c';
  Run(ACT_CONTACT_UP);
  EXPECT_EQ(Model.ContactCursor, 0);
  EXPECT_EQ(Ui.SearchLetter, 0);
}

TEST_F(ActionTest, ContactStepWithNoContactsSelectsEntryOne) {
  Model.ContactCount = 0;
  Model.ContactCursor = 4;
  // Entry 1 gets text although the count is 0, so the target reveals which entry was read. The
  // cursor keeps its 4.
  TextCopy(Model.ContactHandle[1], u"h1");
  TextCopy(Model.ContactName[1], u"n1");
  Run(ACT_CONTACT_DOWN);
  EXPECT_EQ(U8(Model.TargetHandle), "h1");
  EXPECT_EQ(U8(Model.TargetName), "n1");
  EXPECT_EQ(Model.ContactCursor, 4);
}

// A key moves SearchLetter to the next letter of its group if it already holds one of them, and
// otherwise to the group's first. So 2, 2, 2, 2, 3 gives a, b, c, a, d: the fourth tap wraps and
// the 3 starts a new group.
TEST_F(ActionTest, MultiTapLettersStepAndWrap) {
  auto press = [&](char16_t key, int action) {
    Model.LastKeyChar = key;
    Run(action);
    return Ui.SearchLetter;
  };
  std::u16string got;
  for (char16_t k : std::u16string(u"22223")) got += press(k, ACT_LETTER);
  EXPECT_EQ(got, u"abcad");
  got.clear();
  // Keys 7 and 9 have four letters, so the wrap comes on the fifth tap.
  for (char16_t k : std::u16string(u"77777")) got += press(k, ACT_LETTER);
  EXPECT_EQ(got, u"pqrsp");
  got.clear();
  // The symbols, 0 and 1 have no letters and stand for themselves.
  for (char16_t k : std::u16string(u"999998#*01")) got += press(k, ACT_LETTER);
  EXPECT_EQ(got, u"wxyzwt#*01");
  // Another character leaves the letter as it was.
  EXPECT_EQ(press(u'+', ACT_LETTER), u'1');
  // Upper case for the letter typed into Skype.
  Ui.SearchLetter = 0;
  got.clear();
  for (char16_t k : std::u16string(u"66669")) got += press(k, ACT_SKYPE_LETTER);
  EXPECT_EQ(got, u"MNOMW");
  // A lower-case letter is not in the upper-case group: starts again.
  Ui.SearchLetter = u'm';
  EXPECT_EQ(press(u'6', ACT_SKYPE_LETTER), u'M');
}

TEST_F(ActionTest, LetterSearchFindsFirstNameFromTheLetter) {
  LoadList({u"Anna", u"bob", u"Carl"});
  // L is the letter searched for and U is L minus 0x20, its upper case. For 'b', Anna's 'A' (0x41)
  // lies below U (0x42) and is passed over, then bob equals L. When no name fits, the cursor goes
  // to 0.
  const LetterJump cases[] = {
      {u'2', 2, 1, "bob"},  // L = 'b': bob (c == L)
      {u'2', 3, 2, "Carl"},  // L = 'c': Carl (c == U)
      {u'9', 4, 0, "z"},     // L = 'z': no one; the target keeps the letter
      {u'2', 1, 0, "Anna"},  // L = 'a': Anna (c == U)
  };
  ExpectLetterJumps(cases);
  EXPECT_TRUE(Sent().empty());
}

// The jump by letter in both orders, over one set of names, each list
// sorted as its order sorts. The ordinal order keeps the first-character
// rule, digit and symbol keys included ("!x" stops "1": '!' < "[" and
// above U = 0x11). The system's order (punctuation first, here
// SymbolsFirstStrings) goes by the order: "~tilde" sorts first and stops
// no letter, "1" stops at the first name from "1" on.
TEST_F(ActionTest, LetterSearchInBothOrders) {
  struct Order {
    const char* name;
    IStrings* strings;
    std::vector<std::u16string> list;
    // The cursors are indexes into `list`, so moving a name there changes the jumps as well.
    std::vector<LetterJump> jumps;
  };
  SymbolsFirstStrings symbolsFirst;
  // The same taps part ways at 'e' (key 3 twice). By ordinal value '~' (0x7E) lies above 'e'
  // (0x65), so the search stops at index 5. In the system's order "~tilde" sits at index 1, ahead
  // of the letters, and the search runs on to index 6.
  const Order orders[] = {
      {"ordinal",
       &p.strings,
       {u"!x", u"1abc", u"Anna", u"bob", u"Carl", u"~tilde", u"\u00C9mile"},
       {
           {u'1', 1, 0, "!x"},
           {u'0', 1, 0, "!x"},
           {u'#', 1, 0, "!x"},
           {u'*', 1, 0, "!x"},
           {u'2', 1, 2, "Anna"},
           {u'2', 2, 3, "bob"},
           {u'2', 3, 4, "Carl"},
           {u'3', 2, 5, "~tilde"},  // '~' comes after 'e'
           {u'8', 1, 5, "~tilde"},
       }},
      {"system",
       &symbolsFirst,
       {u"!x", u"~tilde", u"1abc", u"Anna", u"bob", u"Carl", u"\u00C9mile"},
       {
           {u'1', 1, 2, "1abc"},
           {u'0', 1, 2, "1abc"},
           {u'#', 1, 1, "~tilde"},  // '#' sorts after '!', before '~'
           {u'*', 1, 1, "~tilde"},
           {u'2', 1, 3, "Anna"},
           {u'2', 2, 4, "bob"},
           {u'2', 3, 5, "Carl"},
           {u'3', 2, 6, "\u00C9mile"},
           {u'8', 1, 6, "\u00C9mile"},
       }},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.name);
    Sys.strings = o.strings;
    LoadList(o.list);
    for (const LetterJump& c : o.jumps) {
      // The keys are ASCII, so the cast to char loses nothing and the message shows the key
      // itself.
      SCOPED_TRACE(testing::Message() << "key " << static_cast<char>(c.key) << " x" << c.taps);
      Ui.SearchLetter = 0;
      Model.LastKeyChar = c.key;
      for (int i = 0; i < c.taps; ++i) Run(ACT_LETTER);
      EXPECT_EQ(Model.ContactCursor, c.cursor);
      EXPECT_EQ(U8(Model.TargetName), c.name);
    }
  }
  // symbolsFirst is a local and ends with this test body, so the pointer is put back before the
  // fixture is torn down.
  Sys.strings = &p.strings;
}

TEST_F(ActionTest, ClearEmptiesTheTarget) {
  TextCopy(Model.TargetHandle, u"123");
  TextCopy(Model.TargetName, u"x");
  Model.TargetLength = 3;
  Run(ACT_CLEAR);
  EXPECT_EQ(U8(Model.TargetHandle), "");
  EXPECT_EQ(U8(Model.TargetName), "");
  EXPECT_EQ(Model.TargetLength, 0);
  EXPECT_TRUE(p.trace.Contains("Clear The BUFFER\n"));
}

TEST_F(ActionTest, DigitsAppendUpToThirtyOne) {
  // The first 31 keys run 0 to 9 three times and then 0. The 32nd, a '1', finds the buffer full
  // and is dropped.
  for (int i = 0; i < 32; ++i) {
    Model.LastKeyChar = u'0' + i % 10;
    Run(ACT_DIGIT);
  }
  EXPECT_EQ(Model.TargetLength, 31);
  EXPECT_EQ(U8(Model.TargetHandle), "0123456789012345678901234567890");
  EXPECT_TRUE(Sent().empty());  // not synchronous: nothing mirrored

  Keys.Synchronous = 1;
  // The buffer is full at this point, so it is cleared before '#' is typed; the key then stands
  // alone in the handle. With Synchronous set, it is also sent to Skype as a press and a release.
  ClearCalls();
  Model.LastKeyChar = u'#';
  Run(ACT_DIGIT);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"BTN_PRESSED #", "BTN_RELEASED #"}));
  EXPECT_EQ(U8(Model.TargetHandle), "#");
}

TEST_F(ActionTest, DeleteBackToIdle) {
  TextCopy(Model.TargetHandle, u"12");
  Model.TargetLength = 2;
  Ui.UiState = UI_DIAL;
  Run(ACT_DELETE);
  EXPECT_EQ(U8(Model.TargetHandle), "1");
  EXPECT_EQ(Ui.UiState, UI_DIAL);
  // Taking away the last character, length 1 to 0, is what brings the UI back to idle.
  Run(ACT_DELETE);
  EXPECT_EQ(Model.TargetLength, 0);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  Ui.UiState = UI_DIAL;
  Run(ACT_DELETE);  // nothing left: the state stays
  EXPECT_EQ(Model.TargetLength, 0);
  EXPECT_EQ(Ui.UiState, UI_DIAL);
}

TEST_F(ActionTest, DtmfSendsToneAndShowsIt) {
  TextCopy(Model.CallId[0], u"44");
  Model.CallCount = 1;
  TextCopy(Model.CallPartnerName[0], u"Eve");
  Model.LastKeyChar = u'5';
  Run(ACT_DTMF);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 44 DTMF 5"});
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Eve5");
  EXPECT_EQ(U8(Model.TargetHandle), "5");
  // The tone's character is shown in the target handle but not counted as typed.
  EXPECT_EQ(Model.TargetLength, 0);

  // A 31-character name is not extended, the tone still goes.
  TextCopy(Model.CallPartnerName[0], std::u16string(31, u'n'));
  Run(ACT_DTMF);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 44 DTMF 5"});
  EXPECT_EQ(TextLen(Model.CallPartnerName[0]), 31u);
  // 30 characters plus the tone's digit make 31, the longest name still formed.
  TextCopy(Model.CallPartnerName[0], std::u16string(30, u'n'));
  Run(ACT_DTMF);
  EXPECT_EQ(TextLen(Model.CallPartnerName[0]), 31u);
}

TEST_F(ActionTest, CallFocusedContact) {
  LoadList({u"Anna", u"Bob"});
  // FocusHandle is still empty, so a loaded list alone does not lead to a call.
  Run(ACT_CALL_FOCUSED);
  EXPECT_TRUE(Sent().empty());
  TextCopy(Model.FocusHandle, u"h_Bob");
  TextCopy(Model.ShownName, u"Bob");
  // The cursor points at Anna while the focus is on Bob: the call must follow FocusHandle and
  // ShownName, not the cursor.
  Model.ContactCursor = 0;
  Run(ACT_CALL_FOCUSED);
  EXPECT_EQ(Sent(), std::vector<std::string>{"call h_Bob"});
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Bob");
  EXPECT_EQ(U8(Model.DialedList[0].Handle), "h_Bob");
  EXPECT_EQ(Model.OutgoingCall, 1);
}

TEST_F(ActionTest, SkypeWindowSequencesWithTheirPauses) {
  struct Case {
    int action;
    std::vector<std::string> sent;
    std::uint64_t pausedMs;
  };
  // For the typed-letter row: from no letter, key 5 gives 'J'.
  Ui.SearchLetter = 0;
  Model.LastKeyChar = u'5';
  const Case cases[] = {
      {ACT_OPEN_CONTACTS, {"focus", "open contacts", "BTN_RELEASED DOWN", "BTN_RELEASED UP"}, 210},
      {ACT_DISMISS, {"BTN_PRESSED NO", "BTN_RELEASED NO", "MINIMIZE"}, 20},
      {ACT_SKYPE_NO, {"BTN_PRESSED NO", "BTN_RELEASED NO"}, 10},
      {ACT_SKYPE_LETTER, {"BTN_PRESSED NO", "BTN_RELEASED NO", "BTN_PRESSED J", "BTN_RELEASED J"}, 20},
      {ACT_SKYPE_UP, {"BTN_PRESSED UP", "BTN_RELEASED UP"}, 0},
      {ACT_SKYPE_DOWN, {"BTN_PRESSED DOWN", "BTN_RELEASED DOWN"}, 0},
      {ACT_BROWSE_CONTACTS, {"open contacts"}, 10},
  };
  for (const auto& c : cases) {
    std::uint64_t before = p.clock.sleptMs;
    Run(c.action);
    EXPECT_EQ(Sent(), c.sent) << "action " << c.action;
    EXPECT_EQ(p.clock.sleptMs - before, c.pausedMs) << "action " << c.action;
  }
  // The browse action then types Tab, Down, Up.
  const std::vector<KeyEvent> keys = {Down(9), Up(9), Down(40), Up(40), Down(38), Up(38)};
  // The events have been gathered since the start of the test, so an exact match also shows that
  // the other six rows typed no keys.
  EXPECT_EQ(p.keys.events, keys);
}

TEST_F(ActionTest, UnusedNumbersDoNothing) {
  // A contact and a target handle are in place, so a number mistaken for a dial would show up as a
  // command.
  LoadList({u"Anna"});
  TextCopy(Model.TargetHandle, u"h");
  for (int n : {0, 19, 32, 99, -1}) Run(n);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(U8(Model.TargetHandle), "h");
  EXPECT_EQ(Ui.RedrawRequest, 0);
}

}  // namespace
}  // namespace tl::test
