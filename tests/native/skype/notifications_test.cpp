// ParseNotification: the keywords other than "CALL".
#include "tests/native/skype/skype_fixture.h"

namespace tl::test {
namespace {

// Each test hands decoded notification lines to ParseNotification through Parse, which holds
// StateLock, then reads the outcome from shared globals such as Model and Ui and from the commands
// sent. ParserTest attaches the link, and the derived fixtures add contacts or arm the wait for a
// USERS list. Table-driven tests run their rows against the same globals, so most rows seed the
// fields they check before parsing. Where a test leaves a field alone between lines, the
// carried-over value is part of what it checks.
class ParserTest : public SkypeTest {
 protected:
  ParserTest() { Attach(); }
};

// A word matches when it begins with a known status, so NAXYZ gives 4 like NA, while ONLIN is too
// short for ONLINE and fails. Case matters, and an empty word matches nothing.
TEST_F(ParserTest, StatusWordsMatchByPrefixInOrder) {
  struct Case {
    const char16_t* word;
    bool matched;
    int code;
  } cases[] = {
      {u"ONLINE", true, 1},     {u"OFFLINE", true, 0},  {u"SKYPEME", true, 2}, {u"SKYPE", true, 2},
      {u"AWAY", true, 3},       {u"NA", true, 4},       {u"NAXYZ", true, 4},   {u"DND", true, 5},
      {u"INVISIBLE", true, 6},  {u"LOGGEDOUT", true, 7}, {u"UNKNOWN", false, 42}, {u"online", false, 42},
      {u"ONLIN", false, 42},    {u"", false, 42},
  };
  for (const auto& c : cases) {
    // 42 is none of the status codes, so rows that still expect it afterwards prove that a failed
    // match leaves the output untouched.
    std::int32_t code = 42;
    EXPECT_EQ(StatusFromWord(c.word, &code), c.matched) << Utf8(c.word);
    EXPECT_EQ(code, c.code) << Utf8(c.word);
  }
}

// In these rows a reload is requested only when the status leaves 0 or 7 for something other than
// those two. Going 0 to 7 changes the status without a reload, and 1 to 3 does too.
TEST_F(ParserTest, UserStatusFollowsLoginAndRequestsReload) {
  struct Case {
    int before;
    const char16_t* line;
    int after;
    bool reload;
  } cases[] = {
      {0, u"USERSTATUS ONLINE", 1, true},     // logged in after offline
      {7, u"USERSTATUS AWAY", 3, true},       // after logged out
      {1, u"USERSTATUS AWAY", 3, false},      // already in
      {0, u"USERSTATUS SKYPEME", 2, true},
      {3, u"USERSTATUS UNKNOWN", 3, false},   // unchanged
      {0, u"USERSTATUS UNKNOWN", 0, false},
      {1, u"USERSTATUS OFFLINE", 0, false},
      {0, u"USERSTATUS", 0, false},           // no word at all
      {7, u"USERSTATUS LOGGEDOUT", 7, false},  // still logged out: no reload every second
      {0, u"USERSTATUS LOGGEDOUT", 7, false},
  };
  for (const auto& c : cases) {
    Model.UserStatus = c.before;
    Model.ContactsReload = 0;
    // ContactsReady starts at 1 because a reload request must also take the list out of use: the
    // two flags are checked as opposites below.
    Model.ContactsReady = 1;
    // Cleared per row so that 15 shows this very line rearmed the timer, even when its word is
    // unknown or absent.
    Ui.ActivityTimer = 0;
    Parse(c.line);
    EXPECT_EQ(Model.UserStatus, c.after) << Utf8(c.line);
    EXPECT_EQ(Model.ContactsReload, c.reload ? 1 : 0) << Utf8(c.line);
    EXPECT_EQ(Model.ContactsReady, c.reload ? 0 : 1) << Utf8(c.line);
    EXPECT_EQ(Ui.ActivityTimer, 15) << Utf8(c.line);
  }
}

// UserStatus is not seeded between the lines here: the 0 stored by the first line is what makes
// the second one request a reload.
TEST_F(ParserTest, OfflineThenOnlineRequestsReloadAwayAfterOnlineDoesNot) {
  Parse(u"USERSTATUS OFFLINE");
  Parse(u"USERSTATUS ONLINE");
  EXPECT_EQ(Model.ContactsReload, 1);
  Model.ContactsReload = 0;
  Parse(u"USERSTATUS AWAY");
  EXPECT_EQ(Model.ContactsReload, 0);
  EXPECT_EQ(Ui.RedrawRequest, 1);
}

// The rows depend on their order, because the version is not reset between them. The 4.2 row and
// the bare keyword both expect the 2 left behind by the 2.0 row.
TEST_F(ParserTest, SkypeVersionTakesFirstDigitOneToThree) {
  struct Case {
    const char16_t* line;
    int version;
  } cases[] = {{u"SKYPEVERSION 1.4.0.84", 1}, {u"SKYPEVERSION 3.8.0.188", 3},
               {u"SKYPEVERSION 2.0", 2},      {u"SKYPEVERSION 4.2", 2},  // unchanged
               {u"SKYPEVERSION", 2}};
  for (const auto& c : cases) {
    Parse(c.line);
    EXPECT_EQ(Model.SkypeMajorVersion, c.version) << Utf8(c.line);
    EXPECT_EQ(Ui.ActivityTimer, 15);
  }
}

// Unlike USERSTATUS, the reload follows the flag's value after the line and needs no change:
// CONNECTING keeps SkypeOnline at 1 and still requests one, but with 0 it does not. The screen
// goes to UI_DISCONNECTED in all rows, ONLINE included.
TEST_F(ParserTest, ConnStatus) {
  struct Case {
    int onlineBefore;
    const char16_t* line;
    int onlineAfter;
    bool reload;
  } cases[] = {
      {0, u"CONNSTATUS ONLINE", 1, true},     {1, u"CONNSTATUS OFFLINE", 0, false},
      {1, u"CONNSTATUS LOGGEDOUT", 0, false}, {1, u"CONNSTATUS CONNECTING", 1, true},
      {0, u"CONNSTATUS CONNECTING", 0, false},
  };
  for (const auto& c : cases) {
    Model.SkypeOnline = c.onlineBefore;
    Model.ContactsReload = 0;
    Model.ContactsReady = 1;
    Ui.UiState = UI_IDLE;
    Parse(c.line);
    EXPECT_EQ(Model.SkypeOnline, c.onlineAfter) << Utf8(c.line);
    EXPECT_EQ(Model.ContactsReload, c.reload ? 1 : 0) << Utf8(c.line);
    EXPECT_EQ(Model.ContactsReady, c.reload ? 0 : 1) << Utf8(c.line);
    EXPECT_EQ(Ui.UiState, UI_DISCONNECTED) << Utf8(c.line);
  }
}

// Only the exact word ON turns the microphone flag off. ONX does not count as ON, in contrast to
// the prefix matching of status words, and lower case or a missing word also gives 1.
TEST_F(ParserTest, MuteWords) {
  struct Case {
    const char16_t* line;
    int micOn;
  } cases[] = {{u"MUTE ON", 0}, {u"MUTE OFF", 1}, {u"MUTE ONX", 1}, {u"MUTE on", 1}, {u"MUTE ", 1}};
  for (const auto& c : cases) {
    // 5 is neither possible result, so both 0 and 1 prove that the line wrote the flag.
    App.MicOn = 5;
    Handset.MuteRequest = 0;
    Ui.RedrawRequest = 0;
    // Recorded events pile up across rows; without this the check for exactly one event 8 would
    // fail from the second row on.
    platform.events.phoneEvents.clear();
    Parse(c.line);
    EXPECT_EQ(App.MicOn, c.micOn) << Utf8(c.line);
    EXPECT_EQ(Handset.MuteRequest, 1);
    EXPECT_EQ(Ui.RedrawRequest, 1);
    EXPECT_EQ(platform.events.phoneEvents, std::vector<long>{8});
  }
}

// The code is chosen by two characters, so 921 acts as 92, while 9999 is read as 99 and falls to
// the internal error. Codes 22, 23 and 41 change only the text and keep the screen; 91 and 92 also
// end the outgoing call; an unknown code switches the screen but keeps OutgoingCall.
TEST_F(ParserTest, ErrorCodesAndTexts) {
  struct Case {
    const char16_t* line;
    const char* text;
    int state;  // 0: unchanged
    int outgoing;
  } cases[] = {
      {u"ERROR 92 CALL: Invalid PSTN number", "INVALID    PSTN Number", 12, 0},
      {u"ERROR 91 CALL: emergency", "CANNOT CALLEMERGENT NO", 12, 0},
      {u"ERROR 22 cannot hold", "CANNOT HOLD", 0, 1},
      {u"ERROR 23 cannot resume", "CANNOT RESUME", 0, 1},
      {u"ERROR 41 not active", "CALL NOT ACTIVE", 0, 1},
      {u"ERROR 9999 whatever", "INTERNAL   ERROR", 12, 1},
      {u"ERROR 7 short", "INTERNAL   ERROR", 12, 1},
      {u"ERROR 921", "INVALID    PSTN Number", 12, 0},  // only the first two characters count
  };
  for (const auto& c : cases) {
    // Both call slots are tried because the text must land in the slot that CallIndex selects.
    for (int index : {0, 1}) {
      Model.CallIndex = index;
      // The long seed would leave a visible tail if a shorter text were written without its
      // terminator.
      TextCopy(Model.CallStatusText[index], u"SOMETHING LONGER THAN ANY TEXT");
      Ui.UiState = UI_TALK;
      Model.OutgoingCall = 1;
      Model.NameStepDue = Model.StatusStepDue = Model.NewCallInfoDue = Model.MissedInfoDue = 1;
      Ui.RedrawNext = 0;
      Parse(c.line);
      EXPECT_EQ(Utf8(Model.CallStatusText[index]), c.text) << Utf8(c.line);
      EXPECT_EQ(Ui.UiState, c.state ? c.state : UI_TALK) << Utf8(c.line);
      EXPECT_EQ(Model.OutgoingCall, c.outgoing) << Utf8(c.line);
      // The OR is 0 only if all four pending steps were cleared.
      EXPECT_EQ(Model.NameStepDue | Model.StatusStepDue | Model.NewCallInfoDue | Model.MissedInfoDue, 0);
      EXPECT_EQ(Ui.RedrawNext, 1);
    }
  }
}

// An index outside the slots costs only the text: the error screen still appears and the pending
// step is still dropped.
TEST_F(ParserTest, ErrorWithStrayCallIndexWritesNoSlot) {
  Model.CallIndex = 7;
  Model.NameStepDue = 1;
  Parse(u"ERROR 92 x");
  EXPECT_EQ(Ui.UiState, UI_CALL_ERROR);
  EXPECT_EQ(Model.NameStepDue, 0);
  for (int k = 0; k < kMaxCalls; ++k) EXPECT_EQ(Model.CallStatusText[k][0], 0);
}

// Bob gets a name that differs from his handle, so a test can tell which of the two is shown.
// Alice keeps her handle as name. LoadContacts also marks the list ready, which the lookup needs.
class FocusTest : public ParserTest {
 protected:
  FocusTest() {
    LoadContacts({u"alice", u"bob"}, {1, 3});
    TextCopy(Model.ContactName[1], u"Bob Smith");
  }
};

TEST_F(FocusTest, WithoutHandleChangesOnlyMarquee) {
  for (const char16_t* line : {u"CONTACTS FOCUSED ", u"CONTACTS FOCUSED"}) {
    Ui.MarqueeOffset = 9;
    Ui.UiState = UI_IDLE;
    Ui.RedrawNext = 0;
    TextCopy(Model.FocusHandle, u"prev");
    Parse(line);
    EXPECT_EQ(Ui.MarqueeOffset, 0);
    EXPECT_EQ(Ui.UiState, UI_IDLE);
    EXPECT_EQ(Ui.RedrawNext, 0);
    EXPECT_EQ(Utf8(Model.FocusHandle), "prev");
  }
}

// With the list not ready the handle is not even stored, although the marquee is still rewound.
TEST_F(FocusTest, BeforeListIsReadyOnlyMarquee) {
  Model.ContactsReady = 0;
  Ui.MarqueeOffset = 4;
  Parse(u"CONTACTS FOCUSED bob");
  EXPECT_EQ(Ui.MarqueeOffset, 0);
  EXPECT_EQ(Model.FocusHandle[0], 0);
}

// The handle is stored in all these states, but the contact is looked up and shown only from idle,
// standby, search and the two talk states. Focus during a talk leads to UI_TALK_SEARCH rather than
// UI_SEARCH.
TEST_F(FocusTest, FoundContactShowsAndMovesState) {
  struct Case {
    int before, after;
    bool looked;
  } cases[] = {{UI_IDLE, UI_SEARCH, true},  {UI_STANDBY, UI_SEARCH, true}, {UI_SEARCH, UI_SEARCH, true},
               {UI_TALK, UI_TALK_SEARCH, true}, {UI_TALK_SEARCH, UI_TALK_SEARCH, true},
               {UI_CONTACTS, UI_CONTACTS, false}, {UI_INCOMING, UI_INCOMING, false}};
  for (const auto& c : cases) {
    Ui.UiState = c.before;
    // Cleared so that a status or name shown by an earlier row cannot satisfy this one.
    Model.ShownStatus = 0;
    TextClear(Model.ShownName);
    Parse(u"CONTACTS FOCUSED bob");
    EXPECT_EQ(Utf8(Model.FocusHandle), "bob");
    EXPECT_EQ(Ui.UiState, c.after) << c.before;
    EXPECT_EQ(Model.ShownStatus, c.looked ? 3 : 0) << c.before;
    EXPECT_EQ(Utf8(Model.ShownName), c.looked ? "Bob Smith" : "") << c.before;
  }
}

// The value 3 works once: it suppresses the state change for this line and is reset to 0, while
// the contact is still shown.
TEST_F(FocusTest, FocusOriginThreeKeepsState) {
  Ui.UiState = UI_IDLE;
  Model.FocusOrigin = 3;
  Parse(u"CONTACTS FOCUSED alice");
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(Model.FocusOrigin, 0);
  EXPECT_EQ(Utf8(Model.ShownName), "alice");
}

// A failed lookup overwrites the stored handle with blanks instead of emptying it, so code testing
// for an empty handle would not notice the miss.
TEST_F(FocusTest, UnknownHandleShowsNotFound) {
  Ui.UiState = UI_IDLE;
  Parse(u"CONTACTS FOCUSED carol");
  EXPECT_EQ(Model.ShownStatus, 9);
  EXPECT_EQ(Utf8(Model.ShownName), "NOT FOUND");
  EXPECT_EQ(Utf8(Model.FocusHandle), "              ");
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(Ui.RedrawNext, 1);
}

// With a search step pending, the last key decides. The key b, which begins bob, leads to UI_DIAL;
// no key leads to UI_SEARCH; both finish the step. The key x does not fit bob, so the step stays
// pending.
TEST_F(FocusTest, SearchByTyping) {
  struct Case {
    int lastKey;
    int state;
    int searchAfter;
  } cases[] = {{u'b', UI_DIAL, 0}, {0, UI_SEARCH, 0}, {u'x', UI_SEARCH, 1}};
  for (const auto& c : cases) {
    Ui.UiState = UI_IDLE;
    Model.SearchStep = 1;
    Model.LastKeyChar = c.lastKey;
    Parse(u"CONTACTS FOCUSED bob");
    EXPECT_EQ(Ui.UiState, c.state) << c.lastKey;
    EXPECT_EQ(Model.SearchStep, c.searchAfter) << c.lastKey;
  }
}

TEST_F(FocusTest, LongHandleIsCut) {
  std::u16string line = u"CONTACTS FOCUSED " + std::u16string(100, u'q');
  // This state skips the lookup. From UI_IDLE the unknown handle would be replaced by blanks and
  // the cut could not be seen.
  Ui.UiState = UI_CONTACTS;
  Parse(line);
  EXPECT_EQ(std::u16string(Model.FocusHandle), std::u16string(63, u'q'));
}

// A USERS line is accepted only while AwaitUsers is set, so the fixture arms it for the first
// Parse of each test.
class UsersTest : public ParserTest {
 protected:
  UsersTest() { Model.AwaitUsers = 1; }
  std::vector<std::string> Handles() {
    std::vector<std::string> out;
    for (int i = 0; i < Model.ContactCount; ++i) out.push_back(Utf8(Model.ContactHandle[i]));
    return out;
  }
};

// Handles are split at spaces, and the character before a space is dropped as the comma without
// being checked. That is why "ab cd" yields "a", and "a b" yields an empty first handle that still
// counts. The last handle runs to the end of the line, and a trailing separator adds no entry.
TEST_F(UsersTest, Lists) {
  struct Case {
    const char16_t* line;
    std::vector<std::string> handles;
    int timer;
  } cases[] = {
      {u"USERS x, y, z", {"x", "y", "z"}, 10},
      {u"USERS    alice, bob", {"alice", "bob"}, 10},  // leading spaces skipped
      {u"USERS ab cd", {"a", "cd"}, 10},                 // a handle ends two before the next space
      {u"USERS one, ", {"one"}, 10},
      {u"USERS solo", {"solo"}, 10},
      {u"USERS a b", {"", "b"}, 10},                    // a one-character handle before a bare space
  };
  for (const auto& c : cases) {
    // Each accepted list clears this flag, so it must be set again or the next row would be
    // ignored.
    Model.AwaitUsers = 1;
    Model.ContactsReady = 0;
    Parse(c.line);
    EXPECT_EQ(Handles(), c.handles) << Utf8(c.line);
    EXPECT_EQ(Model.ContactCount, static_cast<int>(c.handles.size()));
    EXPECT_EQ(Model.ContactLoadTimer, c.timer);
    EXPECT_EQ(Model.NameStepDue, 1);
    EXPECT_EQ(Model.ContactCursor, 0);
    EXPECT_EQ(Model.AwaitUsers, 0);
    EXPECT_EQ(Model.ContactsReady, 0);
  }
  EXPECT_TRUE(platform.trace.Contains("name 1 x\n"));
  EXPECT_TRUE(platform.trace.Contains("name 3 z\n"));
  EXPECT_TRUE(platform.trace.Contains("TOTAL NO OF NAME = 3 \n"));
}

// An empty answer finishes loading at once: the list is ready and no name step stays due. The
// placeholder goes into name slot 0 while the count remains 0, so slot 0 holds text without being
// a contact.
TEST_F(UsersTest, EmptyListCountsAsLoaded) {
  LoadContacts({u"old"});
  Model.ContactsReady = 0;
  Model.AwaitUsers = 1;
  Model.NameStepDue = 1;
  Parse(u"USERS ");
  EXPECT_EQ(Model.ContactCount, 0);
  EXPECT_EQ(Model.ContactCursor, 1);
  EXPECT_EQ(Model.ContactHandle[0][0], 0);
  EXPECT_EQ(Utf8(Model.ContactName[0]), "Empty Phonebook");
  EXPECT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(Model.NameStepDue, 0);
  EXPECT_EQ(Ui.RedrawRequest, 1);
}

TEST_F(UsersTest, UnaskedListIsIgnored) {
  Parse(u"USERS x, y, z");
  ASSERT_EQ(Model.ContactCount, 3);
  // Cleared after the first list so that a name pass started by the ignored second one would show.
  Model.NameStepDue = 0;
  Parse(u"USERS p, q");
  EXPECT_EQ(Handles(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(Model.NameStepDue, 0);
}

// The timer is (count + 200) / 20 in whole numbers: 100 handles give 300 / 20 = 15, while the
// short lists above all round down to 10.
TEST_F(UsersTest, TimerGrowsWithTheList) {
  std::u16string line = u"USERS ";
  for (int i = 0; i < 100; ++i) line += (i ? u", u" : u"u") + Widen(std::to_string(i).c_str());
  Parse(line);
  EXPECT_EQ(Model.ContactCount, 100);
  EXPECT_EQ(Model.ContactLoadTimer, 15);
  EXPECT_EQ(Utf8(Model.ContactHandle[99]), "u99");
}

TEST_F(UsersTest, MoreThanFiveHundredHandlesAreCut) {
  std::u16string line = u"USERS ";
  for (int i = 0; i < 700; ++i) line += (i ? u", h" : u"h") + Widen(std::to_string(i).c_str());
  Parse(line);
  EXPECT_EQ(Model.ContactCount, kMaxContacts);
  EXPECT_EQ(Utf8(Model.ContactHandle[0]), "h0");
  EXPECT_EQ(Utf8(Model.ContactHandle[499]), "h499");
  // The timer uses the kept count: 700 / 20 = 35, not the 45 that all 700 received handles would
  // give.
  EXPECT_EQ(Model.ContactLoadTimer, (500 + 200) / 20);
}

// Cutting the stored handle must not disturb the scan: the next one still starts after the
// separator, not at character 64.
TEST_F(UsersTest, LongHandlesAreCut) {
  Parse(u"USERS " + std::u16string(70, u'a') + u", b");
  EXPECT_EQ(std::u16string(Model.ContactHandle[0]), std::u16string(63, u'a'));
  EXPECT_EQ(Utf8(Model.ContactHandle[1]), "b");
}

// "USER" lines outside the loading passes.
class UserTest : public ParserTest {
 protected:
  // The seed is already in sorted order, online contacts first and then by name, so any move seen
  // in a test comes from the line under test.
  UserTest() {
    LoadContacts({u"amy", u"ben", u"cat"}, {1, 1, 0});
    Model.SkypeMajorVersion = 2;
  }
};

// Completion depends on position. Removing ben frees slot 1, which is then the last of two, so the
// pass completes; removing cat frees slot 2, beyond the new end, so it does not. Value 2 marks a
// contact with status 9, 1 removes it, 3 adds an unknown one, and 0 changes nothing.
TEST_F(UserTest, BuddyStatus) {
  struct Case {
    const char16_t* line;
    std::vector<std::string> handles;
    std::vector<int> statuses;
    int ready, timer;
  } cases[] = {
      // pending, last contact: marked and the pass completes
      {u"USER cat BUDDYSTATUS 2", {"amy", "ben", "cat"}, {1, 1, 9}, 1, 0},
      // pending, not last: marked only
      {u"USER amy BUDDYSTATUS 2", {"amy", "ben", "cat"}, {9, 1, 0}, 0, 7},
      // a contact, known: nothing; last completes
      {u"USER cat BUDDYSTATUS 3", {"amy", "ben", "cat"}, {1, 1, 0}, 1, 0},
      // a new contact while ready: appended, list no longer ready, no completion
      {u"USER dan BUDDYSTATUS 3", {"amy", "ben", "cat", "dan"}, {1, 1, 0, 0}, 0, 7},
      {u"USER dan BUDDYSTATUS 2", {"amy", "ben", "cat", "dan"}, {1, 1, 0, 9}, 0, 7},
      // removed: out, sorted; removing the second-to-last completes
      {u"USER ben BUDDYSTATUS 1", {"amy", "cat"}, {1, 0}, 1, 0},
      {u"USER cat BUDDYSTATUS 1", {"amy", "ben"}, {1, 1}, 0, 7},
      {u"USER zed BUDDYSTATUS 1", {"amy", "ben", "cat"}, {1, 1, 0}, 0, 7},
      {u"USER amy BUDDYSTATUS 0", {"amy", "ben", "cat"}, {1, 1, 0}, 0, 7},
  };
  for (const auto& c : cases) {
    LoadContacts({u"amy", u"ben", u"cat"}, {1, 1, 0});
    // The known-contact rows run as the pass would (not yet ready); the
    // appending rows need a ready list.
    bool appends = TextStartsWith(c.line, u"USER dan");
    Model.ContactsReady = appends ? 1 : 0;
    // Completion sets the timer to 0, so a remaining 7 shows that the pass was left running.
    Model.ContactLoadTimer = 7;
    Parse(c.line);
    std::vector<std::string> handles;
    std::vector<int> statuses;
    for (int i = 0; i < Model.ContactCount; ++i) {
      handles.push_back(Utf8(Model.ContactHandle[i]));
      statuses.push_back(Model.ContactStatus[i]);
    }
    EXPECT_EQ(handles, c.handles) << Utf8(c.line);
    EXPECT_EQ(statuses, c.statuses) << Utf8(c.line);
    EXPECT_EQ(Model.ContactsReady, c.ready) << Utf8(c.line);
    EXPECT_EQ(Model.ContactLoadTimer, c.timer) << Utf8(c.line);
  }
}

// After the removal no slot is left to be the last one, so the pass stays open and the timer keeps
// its 5.
TEST_F(UserTest, BuddyStatusAboutOnlyContactRemovedEmptiesWithoutCompleting) {
  LoadContacts({u"solo"}, {1});
  Model.ContactsReady = 0;
  Model.ContactLoadTimer = 5;
  Parse(u"USER solo BUDDYSTATUS 1");
  EXPECT_EQ(Model.ContactCount, 0);
  EXPECT_EQ(Model.ContactCursor, 0);
  EXPECT_EQ(Model.ContactsReady, 0);
  EXPECT_EQ(Model.ContactLoadTimer, 5);
}

// LoadContacts marks even an empty list as ready, so the 0 checked below comes from the line. With
// nothing loaded, a full reload is requested instead of appending amy.
TEST_F(UserTest, BuddyStatusWithEmptyListRequestsReload) {
  LoadContacts({});
  Parse(u"USER amy BUDDYSTATUS 3");
  EXPECT_EQ(Model.ContactsReload, 1);
  EXPECT_EQ(Model.ContactsReady, 0);
  EXPECT_EQ(Model.ContactCount, 0);
}

TEST_F(UserTest, NewBuddyIsRefusedWhenTheListIsFull) {
  ClearContacts();
  for (int i = 0; i < kMaxContacts; ++i) Format(Model.ContactHandle[i], "c%d", i);
  Model.ContactCount = kMaxContacts;
  Model.ContactsReady = 1;
  Parse(u"USER newcomer BUDDYSTATUS 3");
  EXPECT_EQ(Model.ContactCount, kMaxContacts);
  EXPECT_EQ(Model.ContactsReady, 1);  // no reload that could never make room
  EXPECT_EQ(Model.NameStepDue, 0);
}

TEST_F(UserTest, NamesOutsideThePass) {
  Parse(u"USER ben FULLNAME Benjamin Adams");
  EXPECT_EQ(Utf8(Model.ContactName[1]), "Benjamin Adams");
  Parse(u"USER ben DISPLAYNAME Aardvark");
  EXPECT_EQ(Utf8(Model.ContactName[0]), "Aardvark");  // sorted to the front
  EXPECT_EQ(Utf8(Model.ContactHandle[0]), "ben");
  EXPECT_TRUE(Sent().empty());
  // An empty full name falls back to the handle.
  Parse(u"USER amy FULLNAME ");
  // The renaming moved ben to slot 0, so amy's slot is looked up rather than assumed.
  int amy = Utf8(Model.ContactHandle[0]) == "amy" ? 0 : 1;
  EXPECT_EQ(Utf8(Model.ContactName[amy]), "amy");
}

// An empty display name triggers one request for the full name. An empty full name falls back to
// the handle instead, so the two cannot keep asking in turn.
TEST_F(UserTest, EmptyDisplayNameAsksForFullName) {
  Parse(u"USER cat DISPLAYNAME ");
  EXPECT_EQ(Sent(), std::vector<std::string>{"get user cat fullname"});
  // The contact keeps an empty name (offline, so last) until the full name arrives.
  EXPECT_EQ(Utf8(Model.ContactHandle[2]), "cat");
  EXPECT_EQ(Model.ContactName[2][0], 0);
  EXPECT_EQ(Model.ContactsReload, 0);
  Parse(u"USER cat FULLNAME Cathy");
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) names.push_back(Utf8(Model.ContactName[i]));
  EXPECT_EQ(names, (std::vector<std::string>{"amy", "ben", "Cathy"}));
}

TEST_F(UserTest, NameForUnknownHandleGoesNowhere) {
  Parse(u"USER zed FULLNAME Zed");
  EXPECT_EQ(Model.ContactCount, 3);
  // Slot 3 is the first one past the three contacts, where a write for an unknown handle would
  // land.
  EXPECT_EQ(Model.ContactName[3][0], 0);
}

// Away counts as online: cat moves ahead of offline amy and is included in OnlineCount together
// with ben. After the first line amy still leads, because online contacts are ordered by name.
TEST_F(UserTest, OnlineStatusChangeResorts) {
  Parse(u"USER cat ONLINESTATUS AWAY");
  EXPECT_EQ(Utf8(Model.ContactHandle[0]), "amy");
  Parse(u"USER amy ONLINESTATUS OFFLINE");
  std::vector<std::string> order;
  for (int i = 0; i < 3; ++i) order.push_back(Utf8(Model.ContactHandle[i]));
  EXPECT_EQ(order, (std::vector<std::string>{"ben", "cat", "amy"}));
  EXPECT_EQ(Model.ShownStatus, 0);
  EXPECT_EQ(Model.OnlineCount, 2);
}

// While a status step is due, a status line is dropped, so amy keeps her 1.
TEST_F(UserTest, OnlineStatusBetweenStatusStepsIsIgnored) {
  Model.StatusStepDue = 1;
  Parse(u"USER amy ONLINESTATUS OFFLINE");
  EXPECT_EQ(Model.ContactStatus[0], 1);
}

TEST_F(UserTest, HandleLongerThanThirtyOneCharactersStillMatches) {
  // Skype names run to 32 characters; the list holds 63.
  std::u16string handle(40, u'k');
  LoadContacts({handle, u"zz"}, {0, 0});
  Parse(u"USER " + handle + u" ONLINESTATUS ONLINE");
  EXPECT_EQ(std::u16string(Model.ContactHandle[0]), handle);
  EXPECT_EQ(Model.ContactStatus[0], 1);
}

// Unhandled properties, keywords without a value and an empty line must neither change the list
// nor send a command. FULLNAME without its following space belongs here, whereas with the space it
// counts as an empty name.
TEST_F(UserTest, IgnoredLines) {
  for (const char16_t* line : {u"USER amy ISBLOCKED TRUE", u"USER amy ABOUT text", u"USER amy", u"USER",
                               u"USER amy FULLNAME", u"PROTOCOL 5", u"AUDIO_IN USB", u""}) {
    Parse(line);
    EXPECT_EQ(Utf8(Model.ContactName[0]), "amy") << Utf8(line);
    EXPECT_EQ(Model.ContactCount, 3);
  }
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace tl::test
