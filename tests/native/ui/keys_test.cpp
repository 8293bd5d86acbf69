// The key table file and the two key handlers, state by state.
#include <fstream>
#include <iterator>

#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

// ------------------------------------------------------------- key table
class KeyTableTest : public UiTest {
 protected:
  // Clears Keys before each load, so a binding seen afterwards can only come from the text just
  // given. The text replaces the fake KeyTable file whole, and the result is LoadKeyTable's own
  // success flag.
  bool Load(const std::string& text) {
    ResetState(Keys);
    p.files.Put(kUiFolder + u"\\KeyTable", text);
    return LoadKeyTable();
  }
  // Indexes the table with no range check, so the code must lie from 0 to kKeyTableSize - 1.
  static int F(int code) { return Keys.KeyTable[code]; }
};

TEST_F(KeyTableTest, RecordsBindCodesToFunctions) {
  // Both fields are hexadecimal: 0x0A is code 10 and 0x30 is code 48. The last two records are
  // well formed apart from their first character, so only the comment mark keeps them out.
  ASSERT_TRUE(Load("0x0A 0x04\n0x30 0x05\n0x50 0x05\n; 0x31 0x07\n# 0x32 0x08\n"));
  EXPECT_EQ(F(10), KEY_SEND);
  EXPECT_EQ(F(48), KEY_DOWN);
  EXPECT_EQ(F(0x31), 0);  // comment
  EXPECT_EQ(F(0x32), 0);
  // Counts over the whole table, so a record that landed on an unexpected code would show up too.
  // Only codes 10 and 48 may remain.
  int bound = 0;
  for (int i = 0; i < kKeyTableSize; ++i) bound += F(i) != 0;
  EXPECT_EQ(bound, 2);  // code 80 ignored
}

TEST_F(KeyTableTest, FieldFormsAndReplacement) {
  // Fields are found by position, not by splitting at blanks: the code starts at character 2 and
  // the function at character 7. In the 4F line the function field therefore reads as blank, then
  // 1.
  ASSERT_TRUE(Load("0x0A 0x04\n0x0A 0x06\n"      // later record wins
                   "  4F    1\r\n"                // no 0x, blanks: code 0x4F, function 1
                   "0x0b 0x1aZZ\n"                // lower case, stops at Z
                   "0x0c 0x  \n"                  // "0x" without digits: 0
                   "0x0d 0x22\n"));
  EXPECT_EQ(F(10), KEY_END);
  EXPECT_EQ(F(0x4F), 1);
  EXPECT_EQ(F(0x0B), 26);
  // Zero is also what an unbound code holds, so a record whose function has no digits leaves the
  // key unbound.
  EXPECT_EQ(F(0x0C), 0);
  EXPECT_EQ(F(0x0D), 34);
}

TEST_F(KeyTableTest, ShippedEmulatorTableBindsEveryAgreedKey) {
  // The file installed beside the program, and the fixture's own copy.
  std::ifstream in(std::string(TAVELINK_SOURCE_DIR) + "/data/KeyTable", std::ios::binary);
  // The extra parentheses around the first iterator stop the compiler from taking this line for a
  // function declaration. A file that cannot be opened yields an empty string, which the check on
  // the table's text below catches.
  std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Both copies must pass the same list, so the table the tests press keys through cannot drift
  // from the installed one on these codes.
  for (const std::string& table : {shipped, HandsetKeyTable()}) {
    ASSERT_FALSE(table.empty());
    ASSERT_TRUE(Load(table));
    const std::pair<int, int> expected[] = {
        {RK_1, KEY_1},       {RK_9, KEY_9},         {RK_0, KEY_0},          {RK_STAR, KEY_STAR},
        {RK_HASH, KEY_HASH}, {RK_PLUS, KEY_PLUS},   {RK_OK, KEY_OK},        {RK_UP, KEY_UP},
        {RK_DOWN, KEY_DOWN}, {RK_BACK, KEY_BACK},   {RK_SEND, KEY_SEND},    {RK_END, KEY_END},
        {RK_VOLUP, KEY_VOL_UP}, {RK_VOLDOWN, KEY_VOL_DOWN}, {RK_SPEAKER, KEY_SPEAKER},
        {RK_MUTE, KEY_MUTE}, {RK_SHORTCUT, KEY_SHORTCUT}, {RK_CONTRAST_UP, KEY_CONTRAST_UP},
        {RK_CONTRAST_DOWN, KEY_CONTRAST_DOWN}, {RK_MUTE_RECEIVED, KEY_MUTE_RECEIVED},
        {RK_BACK2, KEY_BACK2}, {RK_SHORTCUT2, KEY_SHORTCUT2},
    };
    for (const auto& [code, f] : expected) EXPECT_EQ(F(code), f) << std::hex << code;
  }
}

TEST_F(KeyTableTest, LongLinesAreReadInNineteenCharacterChunks) {
  // The first 19 characters are one record; the rest of the line is read as
  // the next record, whose position 2 and 7 hold "1E" and "07".
  std::string line = std::string("0x05 0x01") + std::string(10, ' ') + "xx1E   07\n";
  // Guards the arithmetic the test rests on: 9 characters of record and 10 blanks fill the first
  // chunk of 19, and the second starts exactly at "xx". One blank more or less would move both
  // fields of the second record.
  ASSERT_EQ(line.size(), 29u);
  ASSERT_TRUE(Load(line));
  EXPECT_EQ(F(5), 1);
  EXPECT_EQ(F(0x1E), 7);
  // A comment longer than a chunk: its tail is a record of its own.
  ASSERT_TRUE(Load("; a long comment a   0x09 0x03\n"));
  // The comment's first 19 characters end with the first of the three blanks. The tail thus begins
  // with two blanks, which puts 0x09 at position 2 and 0x03 at position 7.
  EXPECT_EQ(F(0x09), 3);
}

TEST_F(KeyTableTest, GarbageNeverCrashesOrWritesOutside) {
  std::string garbage;
  // 7919 is odd, so the products run through all 256 byte values before repeating, NUL and line
  // breaks included. The text is the same on each run, which keeps a failure repeatable.
  for (int i = 0; i < 4000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 256));
  // The order matters, as entries 1 and 3 are loaded again by index below. In the NUL entry the
  // explicit length keeps the string from ending early, and the split literal keeps the escape
  // from swallowing the 7 as an octal digit.
  const std::string inputs[] = {
      garbage,
      "0x-5 0x03\n-0x05 0x03\n",                    // negative codes
      "0xFFFFFFFFFFFFFFFF 0x03\n0x7FFFFFFF 0x03\n",  // huge codes
      "0x05 0xFFFFFFFFFFFFFFFFFF\n0x06 0x-7\n",      // huge and negative functions
      "0x\n\n\n0\n01\n012\n",                        // short and missing fields
      std::string("0x0\0" "7 0x04\n", 12),           // a NUL inside a record
      std::string(10000, 'F'),
      std::string(5000, '\n'),
  };
  // Bad records do not make the load fail: the result tells whether the file could be read, not
  // whether its contents made sense.
  for (const auto& text : inputs) EXPECT_TRUE(Load(text));
  // The negative and huge records above bound nothing but codes 5, 6 and 0.
  Load(inputs[3]);
  // A function too large for an int is held at the maximum, and a negative one is stored as it is.
  // The table can thus hold values that match no key function.
  EXPECT_EQ(F(5), INT32_MAX);
  EXPECT_EQ(F(6), -7);
  Load(inputs[1]);
  // Code -5 is refused. In the second record the leading minus shifts the text by one, so
  // positions 2 and 7 both fall on an x, yield no digits and bind nothing.
  int bound = 0;
  for (int i = 0; i < kKeyTableSize; ++i) bound += F(i) != 0;
  EXPECT_EQ(bound, 0);
}

TEST_F(KeyTableTest, MissingFileLeavesEveryKeyUnbound) {
  ResetState(Keys);
  p.files.files.clear();
  EXPECT_FALSE(LoadKeyTable());
  for (int i = 0; i < kKeyTableSize; ++i) EXPECT_EQ(F(i), 0);
  // The second load goes through the platform's default file service instead of the fake one, and
  // has to report failure just the same.
  Sys.files = PlatformDefaults().files;
  EXPECT_FALSE(LoadKeyTable());
}

// ------------------------------------------------------------ key handlers
// A ready model (online, logged in, contacts loaded) and a way to press keys
// by function in either mode.
class KeyTest : public UiTest {
 protected:
  KeyTest() {
    Attach();
    skype.answer = false;
    StateGuard g(StateLock);
    // These three values open the gates a key passes first. Without them a press would restart the
    // attach or merely ask for the contact list, as the next two tests show, and would not reach
    // the code for its state.
    Model.SkypeOnline = 1;
    Model.UserStatus = STATUS_ONLINE;
    Model.ContactsReady = 1;
    const char16_t* names[] = {u"Anna", u"Bob", u"Carl"};
    // Handles and names differ on purpose: a test can then tell whether a key copied "h_Bob" or
    // "Bob".
    for (int i = 0; i < 3; ++i) {
      TextCopy(Model.ContactHandle[i], (u"h_" + std::u16string(names[i])).c_str());
      TextCopy(Model.ContactName[i], names[i]);
    }
    Model.ContactCount = 3;
    Ui.UiState = UI_IDLE;
    App.ContrastLow = 32;
    App.ContrastLevel = 32;
  }

  // Raw code of each key function in the emulator's table.
  static int Code(int f) {
    // Returns the lowest code bound to the function. A function the table lacks falls through to
    // an unbound code, so a wrong test key behaves like an unbound press and does not stop the
    // test.
    for (int c = 0; c < kKeyTableSize; ++c)
      if (Keys.KeyTable[c] == f) return c;
    return 0x4E;  // bound to nothing
  }
  // Translates the function back to a raw code, so each press still passes through the table
  // lookup. The sync flag chooses which of the two handlers receives it.
  void Press(int f, bool sync) { Key(Code(f), sync); }
  // Sets the state number alone and does none of the work of entering that screen. Cursors,
  // timers, calls and ReturnState keep what the test or an earlier press left in them.
  void PressInState(int state, int f, bool sync) {
    Ui.UiState = state;
    Press(f, sync);
  }
};

TEST_F(KeyTest, KeysWhileOfflineRestartTheAttach) {
  struct Case {
    int online, user;
  };
  // Each condition is enough by itself: the first case is offline with a usable status, the other
  // two are online with status 0 and 7, neither of which counts as logged in.
  for (const Case c : {Case{0, 1}, Case{1, 0}, Case{1, 7}}) {
    for (bool sync : {false, true}) {
      Model.SkypeOnline = c.online;
      Model.UserStatus = c.user;
      App.ResetRequested = 0;
      Ui.UiState = UI_DISCONNECTED;
      Ui.RedrawRequest = 0;
      p.events.broadcasts.clear();
      // The press is spent on the restart. On an idle screen with a ready model the same key would
      // open the dialled list, yet here the state ends at idle.
      Press(KEY_SEND, sync);
      EXPECT_EQ(Ui.UiState, UI_IDLE);
      EXPECT_EQ(App.ResetRequested, 1);
      EXPECT_EQ(Ui.RedrawRequest, 1);
      ASSERT_EQ(p.events.broadcasts.size(), 1u);
      EXPECT_EQ(p.events.broadcasts[0].message, 0xC123u);
      EXPECT_EQ(p.events.broadcasts[0].wParam, 0xA91u);
      EXPECT_EQ(p.events.broadcasts[0].lParam, 5);
      EXPECT_EQ(Sent(), std::vector<std::string>{"get userstatus"});
    }
  }
}

TEST_F(KeyTest, KeysBeforeTheListIsReadyOnlyAskForIt) {
  Model.ContactsReady = 0;
  Ui.ActivityTimer = 3;
  // With a loaded list this digit would open the dial screen. Here it only raises the reload, and
  // the activity timer stays at 3 because the press returns before the timer is set back.
  Press(KEY_1, false);
  EXPECT_EQ(Model.ContactsReload, 1);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(Ui.ActivityTimer, 3);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(KeyTest, EveryKeyResetsMarqueeAndActivity) {
  Ui.MarqueeOffset = 9;
  Ui.MarqueeDelay = 0;
  Ui.ActivityTimer = 2;
  Model.FocusOrigin = 3;
  Key(0x4E, true);  // unbound code
  EXPECT_EQ(Ui.MarqueeOffset, 0);
  EXPECT_EQ(Ui.MarqueeDelay, 3);
  EXPECT_EQ(Ui.ActivityTimer, 15);
  EXPECT_EQ(Model.FocusOrigin, 0);
  // The handler receives the raw code, so it must check the range before it looks in the table. A
  // code past the end counts as an unbound key.
  Key(300, false);  // beyond the table
  EXPECT_EQ(Ui.ActivityTimer, 15);
}

TEST_F(KeyTest, UnboundKeyOnIdleEmptiesCallsAndShowsContrast) {
  TextCopy(Model.CallId[0], u"5");
  Model.CallCount = 1;
  // Slot 1 lies beyond the single call counted above. Its hold flag must be cleared as well, so
  // emptying the calls cannot stop at CallCount.
  Model.CallHold[1] = 2;
  Key(0x4E, false);
  EXPECT_EQ(Model.CallCount, 0);
  EXPECT_EQ(U8(Model.CallId[0]), "");
  EXPECT_EQ(Model.CallHold[1], 0);
  EXPECT_EQ(frame.Count("ShowContrast"), 1);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
}

// What a key does in a state: the new state and the commands it sends.
struct StateCase {
  int state;
  int function;
  bool sync;
  int newState;
  // Compared whole and in order. An empty list means that the key must send nothing, not that its
  // commands go unchecked.
  std::vector<std::string> sent;
};

TEST_F(KeyTest, StateTable) {
  const std::vector<std::string> none;
  const std::vector<std::string> dismiss = {"BTN_PRESSED NO", "BTN_RELEASED NO", "MINIMIZE"};
  const std::vector<std::string> openContacts = {"focus", "open contacts", "BTN_RELEASED DOWN", "BTN_RELEASED UP"};
  // The values set up in the loop below show where a command got its argument: 12 is the target
  // handle, h_Bob the focused contact, 77 and 78 the two calls. Thus send on the dial screen gives
  // "call 12", while send in the search state gives "call h_Bob".
  const StateCase cases[] = {
      // idle
      {UI_IDLE, KEY_END, false, UI_IDLE, dismiss},
      {UI_IDLE, KEY_END, true, UI_IDLE, dismiss},
      {UI_IDLE, KEY_OK, false, UI_CONTACTS, none},
      {UI_IDLE, KEY_DOWN, false, UI_CONTACTS, none},
      {UI_IDLE, KEY_OK, true, UI_IDLE, openContacts},
      {UI_IDLE, KEY_UP, true, UI_IDLE, openContacts},
      {UI_IDLE, KEY_BACK, false, UI_MISSED, none},
      {UI_IDLE, KEY_BACK2, true, UI_MISSED, none},
      {UI_IDLE, KEY_SEND, true, UI_DIALED, none},
      {UI_IDLE, KEY_MUTE_RECEIVED, false, UI_RECEIVED, {"set mute on"}},
      {UI_IDLE, KEY_5, false, UI_DIAL, none},
      {UI_IDLE, KEY_5, true, UI_DIAL, {"focus", "BTN_PRESSED 5", "BTN_RELEASED 5"}},
      {UI_IDLE, KEY_PLUS, false, UI_DIAL, none},
      {UI_CALL_ERROR, KEY_SEND, false, UI_DIALED, none},
      // dial
      {UI_DIAL, KEY_SEND, false, UI_OUTGOING, {"call 12"}},
      {UI_DIAL, KEY_SEND, true, UI_OUTGOING, {"focus", "call 12"}},
      {UI_DIAL, KEY_END, false, UI_IDLE, none},
      {UI_DIAL, KEY_END, true, UI_IDLE, {"focus", "BTN_PRESSED NO", "BTN_RELEASED NO", "MINIMIZE"}},
      {UI_DIAL, KEY_OK, false, UI_CONTACTS, none},
      {UI_DIAL, KEY_UP, false, UI_DIAL, none},
      {UI_DIAL, KEY_UP, true, UI_IDLE, {"focus", "focus", "open contacts", "BTN_RELEASED DOWN", "BTN_RELEASED UP"}},
      {UI_DIAL, KEY_BACK2, false, UI_DIAL, none},
      {UI_DIAL, KEY_BACK2, true, UI_DIAL, {"focus"}},
      {UI_DIAL, KEY_7, false, UI_DIAL, none},
      // incoming
      {UI_INCOMING, KEY_SEND, false, UI_TALK, {"set call 77 status inprogress"}},
      {UI_INCOMING, KEY_BACK, false, UI_IDLE, {"set call 77 status finished"}},
      {UI_INCOMING, KEY_END, true, UI_IDLE, {"set call 77 status finished"}},
      {UI_INCOMING, KEY_OK, false, UI_INCOMING, none},
      // talk
      {UI_TALK, KEY_OK, false, UI_TALK_CONTACTS, none},
      {UI_TALK, KEY_OK, true, UI_TALK, {"open contacts"}},
      {UI_TALK, KEY_BACK, false, UI_IDLE, {"set call 77 status finished"}},
      {UI_TALK, KEY_END, true, UI_IDLE, {"set call 77 status finished"}},
      {UI_TALK, KEY_SEND, false, UI_TALK, {"set call 77 status onhold"}},
      {UI_TALK, KEY_3, false, UI_TALK, {"set call 77 DTMF 3"}},
      {UI_TALK, KEY_PLUS, false, UI_TALK, none},
      // contacts
      {UI_CONTACTS, KEY_SEND, false, UI_OUTGOING, {"call 12"}},
      {UI_CONTACTS, KEY_BACK, true, UI_IDLE, none},
      {UI_CONTACTS, KEY_END, false, UI_IDLE, none},
      {UI_CONTACTS, KEY_OK, false, UI_CONTACTS, none},
      // two calls, conference
      {UI_TWO_CALLS, KEY_OK, false, UI_TWO_CALLS, {"set call 77 JOIN_CONFERENCE 78"}},
      {UI_TWO_CALLS, KEY_END, false, UI_TWO_CALLS, {"set call 77 status finished"}},
      {UI_TWO_CALLS, KEY_SEND, true, UI_TWO_CALLS, {"set call 77 status onhold"}},
      {UI_CONFERENCE, KEY_SEND, false, UI_CONFERENCE, {"set call 77 status onhold", "set call 78 status onhold"}},
      {UI_CONFERENCE, KEY_END, false, UI_CONFERENCE, {"set call 77 status finished", "set call 78 status finished"}},
      {UI_CONFERENCE, KEY_END, true, UI_IDLE, {"set call 77 status finished", "set call 78 status finished"}},
      {UI_CONFERENCE, KEY_BACK, false, UI_CONFERENCE, {"set call 77 status finished"}},
      // contacts during a call
      {UI_TALK_CONTACTS, KEY_BACK, false, UI_TALK, none},
      {UI_TALK_CONTACTS, KEY_END, true, UI_TALK, none},
      {UI_TALK_CONTACTS, KEY_SEND, false, UI_TALK_CONTACTS, {"call 12"}},
      // waiting
      {UI_WAITING, KEY_OK, false, UI_TWO_CALLS, {"set call 77 status inprogress"}},
      {UI_WAITING, KEY_BACK, false, UI_TWO_CALLS, {"set call 77 status finished"}},
      {UI_WAITING, KEY_END, true, UI_TWO_CALLS, {"set call 77 status finished"}},
      // outgoing
      {UI_OUTGOING, KEY_END, false, UI_IDLE, {"set call 77 status finished"}},
      {UI_OUTGOING, KEY_BACK2, true, UI_IDLE, {"set call 77 status finished"}},
      {UI_OUTGOING, KEY_SEND, false, UI_OUTGOING, none},
      // contact focused in Skype
      {UI_SEARCH, KEY_BACK, true, UI_SEARCH, {"BTN_PRESSED NO", "BTN_RELEASED NO"}},
      {UI_SEARCH, KEY_BACK, false, UI_SEARCH, {"focus"}},
      {UI_SEARCH, KEY_END, true, UI_IDLE, dismiss},
      {UI_SEARCH, KEY_END, false, UI_IDLE, {"focus", "BTN_PRESSED NO", "BTN_RELEASED NO", "MINIMIZE"}},
      {UI_SEARCH, KEY_SEND, true, UI_SEARCH, {"call h_Bob"}},
      {UI_SEARCH, KEY_SEND, false, UI_TALK, {"focus", "call h_Bob"}},
      {UI_SEARCH, KEY_UP, true, UI_SEARCH, {"BTN_PRESSED UP", "BTN_RELEASED UP"}},
      {UI_SEARCH, KEY_DOWN, true, UI_SEARCH, {"BTN_PRESSED DOWN", "BTN_RELEASED DOWN"}},
      {UI_SEARCH, KEY_8, true, UI_SEARCH, {"BTN_PRESSED NO", "BTN_RELEASED NO", "BTN_PRESSED T", "BTN_RELEASED T"}},
      {UI_SEARCH, KEY_8, false, UI_SEARCH, {"focus"}},
      {UI_SEARCH, KEY_OK, true, UI_SEARCH, none},
      {UI_TALK_SEARCH, KEY_END, false, UI_TALK, {"focus"}},
      {UI_TALK_SEARCH, KEY_SEND, true, UI_TALK_SEARCH, {"focus", "call h_Bob"}},
      {UI_TALK_SEARCH, KEY_OK, true, UI_TALK_SEARCH, {"focus", "open contacts"}},
      {UI_TALK_SEARCH, KEY_OK, false, UI_TALK_SEARCH, {"focus"}},
      // standby, loading, disconnected, states no one sets
      {UI_STANDBY, KEY_SEND, false, UI_IDLE, none},
      {UI_STANDBY, KEY_5, true, UI_IDLE, none},
      {UI_LOADING, KEY_SEND, false, UI_LOADING, none},
      {UI_DISCONNECTED, KEY_END, true, UI_DISCONNECTED, none},
      {25, KEY_SEND, false, 25, none},
  };
  for (const auto& c : cases) {
    // A fresh call table and target for every case.
    ClearCalls();
    TextCopy(Model.CallId[0], u"77");
    TextCopy(Model.CallId[1], u"78");
    Model.CallCount = 2;
    // Neither call is held, which is why the send key's rows expect "onhold". With a hold flag of
    // 1 the same key would send "inprogress".
    Model.CallHold[0] = Model.CallHold[1] = 0;
    Model.ContactCursor = 1;
    TextCopy(Model.TargetHandle, u"12");
    Model.TargetLength = 2;
    TextCopy(Model.FocusHandle, u"h_Bob");
    TextCopy(Model.ShownName, u"Bob");
    TextCopy(Model.CallPartnerName[0], u"Zed");
    TextCopy(Model.CallPartnerName[1], u"Yan");
    Keys.DeleteStarted = 0;
    // A search row may leave a step or a letter behind, and an earlier row may have begun a delete
    // run. All are cleared so that the rows do not depend on their order.
    Model.SearchStep = 0;
    Ui.SearchLetter = 0;
    // Sent hands over what was collected since its last call, so calling it for nothing drops the
    // commands of the previous row.
    Sent();
    PressInState(c.state, c.function, c.sync);
    // A mismatch does not end the loop, so one run lists each failing row, named by its state, key
    // and mode.
    EXPECT_EQ(Ui.UiState, c.newState) << "state " << c.state << " key " << c.function << " sync " << c.sync;
    EXPECT_EQ(Sent(), c.sent) << "state " << c.state << " key " << c.function << " sync " << c.sync;
  }
}

TEST_F(KeyTest, IdleListKeysInSynchronousModeDependOnTheListSize) {
  // With three contacts the synchronous handler starts a paced search at step 1 and selects the
  // first contact. The screen itself does not change yet.
  Press(KEY_DOWN, true);
  EXPECT_EQ(Model.SearchStep, 1);
  EXPECT_EQ(Model.LastKeyChar, 0);
  EXPECT_EQ(Model.ContactCursor, 0);
  EXPECT_EQ(U8(Model.TargetHandle), "h_Anna");

  // With a single contact, down sends nothing and stays on idle. OK opens the contact screen
  // directly and leaves SearchStep at 0.
  Model.ContactCount = 1;
  Model.SearchStep = 0;
  Sent();
  PressInState(UI_IDLE, KEY_DOWN, true);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_TRUE(Sent().empty());
  PressInState(UI_IDLE, KEY_OK, true);
  EXPECT_EQ(Ui.UiState, UI_CONTACTS);
  EXPECT_EQ(Model.SearchStep, 0);
  EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(KeyTest, IdleEndClearsUnseenMissedCalls) {
  // A new entry goes in at index 0 and pushes the older ones down, so marking index 0 after each
  // push flags all three entries.
  for (int i = 0; i < 3; ++i) {
    PushHistory(HISTORY_MISSED);
    Model.MissedList[0].MissedUnseen = 1;
  }
  Press(KEY_END, true);
  EXPECT_EQ(CountUnseenMissed(), 0);
  EXPECT_EQ(Model.FocusOrigin, 3);
}

TEST_F(KeyTest, HistoryListsPickAndWrap) {
  // The newest entry comes first, so the list ends up as d2, d1, d0. Up from index 0 therefore
  // wraps to index 2, which is d0, and two downs from there pass index 0 and stop at "Dialed 1".
  for (int i = 0; i < 3; ++i) {
    PushHistory(HISTORY_DIALED);
    TextCopy(Model.DialedList[0].Handle, Widen(("d" + std::to_string(i)).c_str()));
    TextCopy(Model.DialedList[0].Name, Widen(("Dialed " + std::to_string(i)).c_str()));
  }
  Press(KEY_SEND, false);  // idle: the dialled list at its newest entry
  EXPECT_EQ(Ui.UiState, UI_DIALED);
  EXPECT_EQ(U8(Model.TargetHandle), "d2");
  Press(KEY_UP, false);  // from 0 to the last
  EXPECT_EQ(Model.DialedCursor, 2);
  EXPECT_EQ(U8(Model.TargetHandle), "d0");
  Press(KEY_DOWN, false);
  EXPECT_EQ(Model.DialedCursor, 0);
  Press(KEY_DOWN, false);
  EXPECT_EQ(U8(Model.TargetName), "Dialed 1");
  Sent();
  Press(KEY_SEND, false);
  EXPECT_EQ(Sent(), std::vector<std::string>{"call d1"});
  // This handler sends the call but stays on the list; the synchronous one, tried next, moves on
  // to the talk state.
  EXPECT_EQ(Ui.UiState, UI_DIALED);

  // Synchronous: KEY_SEND on the dialled list goes to the talk state.
  Model.OutgoingCall = 0;
  ClearCalls();
  PressInState(UI_DIALED, KEY_SEND, true);
  EXPECT_EQ(Ui.UiState, UI_TALK);
  // Without a name on the newest entry nothing happens.
  Model.DialedList[0].Name[0] = 0;
  Sent();
  PressInState(UI_DIALED, KEY_SEND, true);
  EXPECT_EQ(Ui.UiState, UI_DIALED);
  EXPECT_TRUE(Sent().empty());

  // An empty list ignores up and down.
  PressInState(UI_MISSED, KEY_UP, false);
  // The cursor must stay at 0. Wrapping upwards in a list without entries would give a last index
  // of -1.
  EXPECT_EQ(Model.MissedCursor, 0);
  PressInState(UI_RECEIVED, KEY_OK, true);
  EXPECT_EQ(Ui.UiState, UI_RECEIVED);
  PressInState(UI_MISSED, KEY_OK, true);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  // A key press first sets FocusOrigin to 0. Leaving the missed list with END then sets it to 3,
  // while the received list leaves it at 0.
  PressInState(UI_MISSED, KEY_END, true);
  EXPECT_EQ(Model.FocusOrigin, 3);
  PressInState(UI_RECEIVED, KEY_END, true);
  EXPECT_EQ(Model.FocusOrigin, 0);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
}

TEST_F(KeyTest, SynchronousDeleteRunOnTheDialScreen) {
  Ui.UiState = UI_DIAL;
  TextCopy(Model.TargetHandle, u"123");
  Model.TargetLength = 3;
  for (int i = 0; i < 3; ++i) Press(KEY_BACK, true);
  // The numbers are Windows virtual-key codes: 9 is Tab, 39 the right arrow and 8 Backspace. Only
  // the first of the three deletes types Tab; each one types right arrow and Backspace, which
  // makes 7 keys and 14 events.
  const std::vector<KeyEvent> expected = {Down(9),  Up(9),  Down(39), Up(39), Down(8),  Up(8),
                                          Down(39), Up(39), Down(8),  Up(8),  Down(39), Up(39),
                                          Down(8),  Up(8)};
  EXPECT_EQ(p.keys.events, expected);
  EXPECT_EQ(Model.TargetLength, 0);
  EXPECT_EQ(Ui.UiState, UI_IDLE);  // the number is gone
  EXPECT_EQ(Model.FocusOrigin, 3);

  // The run lasts until another key on the dial screen: the next delete
  // types no Tab, but after a digit it selects the field again.
  p.keys.events.clear();
  Ui.UiState = UI_DIAL;
  // The delete before emptied the number and left the dial screen, so both are put back by hand.
  // Two digits let the next delete leave one, which keeps the screen in place.
  Model.TargetLength = 2;
  Press(KEY_BACK, true);
  EXPECT_EQ(std::count(p.keys.events.begin(), p.keys.events.end(), Down(9)), 0);
  Press(KEY_4, true);
  Press(KEY_BACK, true);
  // The events were last cleared before the delete that typed no Tab, so the one Tab counted here
  // belongs to the delete after the digit.
  EXPECT_EQ(std::count(p.keys.events.begin(), p.keys.events.end(), Down(9)), 1);
  // In the other mode nothing is typed.
  p.keys.events.clear();
  Press(KEY_BACK, false);
  EXPECT_TRUE(p.keys.events.empty());
}

TEST_F(KeyTest, SynchronousDialKeysPauseAfterFocus) {
  Ui.UiState = UI_DIAL;
  // The counter adds up all virtual sleep since the clock began, so only the difference across one
  // press means anything.
  std::uint64_t before = p.clock.sleptMs;
  Press(KEY_4, true);
  EXPECT_EQ(p.clock.sleptMs - before, 200u);
  EXPECT_EQ(Model.LastKeyChar, u'4');
  before = p.clock.sleptMs;
  Press(KEY_4, false);
  EXPECT_EQ(p.clock.sleptMs - before, 0u);
}

TEST_F(KeyTest, TalkHoldAndDigitsFollowTheHoldState) {
  TextCopy(Model.CallId[0], u"5");
  Model.CallCount = 1;
  struct Case {
    int hold;
    bool sync;
    int f;
    std::vector<std::string> sent;
  };
  // On the talk screen a hold value of 0 makes send hold the call, 1 makes it resume, and 2 makes
  // it send nothing in either mode.
  const Case cases[] = {
      {1, false, KEY_SEND, {"set call 5 status inprogress"}},
      {0, false, KEY_SEND, {"set call 5 status onhold"}},
      {2, false, KEY_SEND, {}},
      {2, true, KEY_SEND, {}},
      {1, true, KEY_9, {}},  // no tones into a held call in synchronous mode
      {1, false, KEY_9, {"set call 5 DTMF 9"}},
      {0, true, KEY_STAR, {"set call 5 DTMF *"}},
  };
  for (const auto& c : cases) {
    Model.CallHold[0] = static_cast<std::uint8_t>(c.hold);
    Sent();
    PressInState(UI_TALK, c.f, c.sync);
    EXPECT_EQ(Sent(), c.sent) << c.hold << " " << c.f;
    EXPECT_EQ(Ui.UiState, UI_TALK);
  }
}

TEST_F(KeyTest, TwoCallsSendFollowsTheSelectedCall) {
  TextCopy(Model.CallId[0], u"5");
  TextCopy(Model.CallId[1], u"6");
  Model.CallCount = 2;
  Model.CallIndex = 1;
  Model.CallHold[1] = 1;
  // The command goes to the call CallIndex points at, and follows that call's own hold flag: slot
  // 1 is held, so call 6 is resumed and call 5 is left alone.
  PressInState(UI_TWO_CALLS, KEY_SEND, false);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 6 status inprogress"});
  Press(KEY_UP, false);
  EXPECT_EQ(Model.CallIndex, 0);
  Press(KEY_DOWN, false);
  EXPECT_EQ(Model.CallIndex, 1);
  Model.CallHold[1] = 2;
  Press(KEY_SEND, false);
  EXPECT_TRUE(Sent().empty());
  // Conference OK selects the next call; send resumes both when held.
  Model.CallHold[0] = 1;
  PressInState(UI_CONFERENCE, KEY_OK, false);
  EXPECT_EQ(Model.CallIndex, 0);
  // Slot 1 still carries the hold value 2 that silenced send on the two-calls screen. In the
  // conference both calls get the command all the same.
  Press(KEY_SEND, true);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"set call 5 status inprogress", "set call 6 status inprogress"}));
}

TEST_F(KeyTest, VolumeKeysByState) {
  struct Case {
    int state, f;
    const char* service;
    int newState;  // after the key; the volume screen when the frame showed it
  };
  const Case cases[] = {
      {UI_INCOMING, KEY_UP, "VolumeUp", UI_VOLUME},  {UI_TALK, KEY_DOWN, "VolumeDown", UI_VOLUME},
      {UI_CONFERENCE, KEY_UP, "VolumeUp", UI_VOLUME}, {UI_WAITING, KEY_DOWN, "VolumeDown", UI_VOLUME},
      {UI_OUTGOING, KEY_UP, "VolumeUp", UI_VOLUME},   {UI_IDLE, KEY_VOL_UP, "VolumeUp", UI_IDLE},
      {UI_CONTACTS, KEY_VOL_DOWN, "VolumeDown", UI_CONTACTS},
  };
  for (const auto& c : cases) {
    frame.calls.clear();
    PressInState(c.state, c.f, false);
    EXPECT_EQ(frame.Count(c.service), 1) << c.state;
    if (c.f == KEY_UP || c.f == KEY_DOWN) {
      EXPECT_EQ(Ui.UiState, c.newState) << c.state;
    }
  }
  // From the outgoing state the volume screen returns to the talk state.
  PressInState(UI_OUTGOING, KEY_UP, true);
  EXPECT_EQ(Ui.ReturnState, UI_TALK);
  EXPECT_EQ(Ui.VolumeTimer, 3);
  // Without a frame the services are skipped.
  FrameServices = nullptr;
  PressInState(UI_TALK, KEY_UP, false);
  EXPECT_EQ(Ui.UiState, UI_TALK);
}

TEST_F(KeyTest, VolumeScreenKeys) {
  TextCopy(Model.CallId[0], u"5");
  Model.CallCount = 1;
  Ui.UiState = UI_TALK;
  // ShowVolume remembers the current state as the one to return to, so the talk state has to be
  // set before the call.
  ShowVolume(8);
  // Volume keys keep the screen; up and down act in the state returned to.
  Press(KEY_VOL_UP, false);
  EXPECT_EQ(Ui.UiState, UI_VOLUME);
  Ui.UiState = UI_VOLUME;
  Press(KEY_DOWN, false);  // back to talk, where down is the volume
  EXPECT_EQ(frame.Count("VolumeDown"), 1);
  EXPECT_EQ(Ui.UiState, UI_VOLUME);
  EXPECT_EQ(Ui.ReturnState, UI_TALK);
  // Any other key returns.
  Sent();
  // The key is used up by closing the screen. In the talk state itself OK would open the contact
  // list.
  Press(KEY_OK, false);
  EXPECT_EQ(Ui.UiState, UI_TALK);
  EXPECT_EQ(Ui.RedrawRequest, 1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(KeyTest, ContrastKeysStepWithinTheirBounds) {
  // A step is 3, and the bound is tested before stepping, so the level may pass it once. Upwards,
  // 43 is not above 20 + 23 and still steps to 46. Downwards, 22 is not below 20 + 2 and still
  // steps to 19.
  App.ContrastLow = 20;
  App.ContrastLevel = 40;
  Press(KEY_CONTRAST_UP, false);
  EXPECT_EQ(App.ContrastLevel, 43);
  EXPECT_EQ(Ui.UiState, UI_CONTRAST);
  EXPECT_EQ(Ui.ReturnState, UI_IDLE);
  EXPECT_EQ(Handset.ContrastRequest, 1);
  // On the contrast screen, up and down step; the screen stays.
  for (int i = 0; i < 5; ++i) Press(KEY_UP, false);
  EXPECT_EQ(App.ContrastLevel, 46);  // stops at the first value above 20 + 23
  EXPECT_EQ(Ui.UiState, UI_CONTRAST);
  EXPECT_EQ(Ui.ReturnState, UI_IDLE);
  // Nine steps lead from 46 to 19, so the remaining presses all hit the lower bound.
  for (int i = 0; i < 20; ++i) Press(KEY_DOWN, true);
  EXPECT_EQ(App.ContrastLevel, 19);  // stops at the first value below 20 + 2
  int frames = frame.Count("ShowContrast");
  Press(KEY_SEND, false);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(frame.Count("ShowContrast"), frames + 1);
  // Idle contrast down.
  App.ContrastLevel = 22;
  Press(KEY_CONTRAST_DOWN, false);
  EXPECT_EQ(App.ContrastLevel, 19);
  Ui.UiState = UI_IDLE;
  Press(KEY_CONTRAST_DOWN, false);
  // At the bound the level stays put, but the contrast screen still opens.
  EXPECT_EQ(App.ContrastLevel, 19);
  EXPECT_EQ(Ui.UiState, UI_CONTRAST);
}

TEST_F(KeyTest, MuteAndSpeakerAndShortcutsInAnyState) {
  App.MicOn = 1;
  PressInState(UI_TALK, KEY_MUTE, false);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set mute on"});
  App.MicOn = 0;
  // From idle this key also opens the received list. During a call it only switches the mute, so
  // the talk screen must stay.
  PressInState(UI_TALK, KEY_MUTE_RECEIVED, true);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set mute off"});
  EXPECT_EQ(Ui.UiState, UI_TALK);

  for (int state : {UI_IDLE, UI_TALK, UI_STANDBY, UI_LOADING}) {
    Handset.SpeakerRequest = 0;
    // The speaker key toggles, so the old values are saved and the test asks only that both have
    // changed, whatever they were.
    std::uint8_t manual = Ui.SpeakerManual, on = Handset.SpeakerOn;
    PressInState(state, KEY_SPEAKER, state == UI_TALK);
    EXPECT_EQ(Handset.SpeakerRequest, 1);
    EXPECT_NE(Ui.SpeakerManual, manual);
    EXPECT_NE(Handset.SpeakerOn, on);
  }

  p.registry.PutDword(kProgramKey, u"HotKey1Status", 1);
  p.registry.PutString(kProgramKey, u"HotKey1", u"Ctrl-F5");
  p.registry.PutDword(kProgramKey, u"HotKey2Status", 1);
  p.registry.PutString(kProgramKey, u"HotKey2", u"Alt-F6");
  // The hot keys are read from the registry here, so the four values above must be written first.
  LoadHotKey(1);
  LoadHotKey(2);
  for (bool sync : {false, true}) {
    for (int state : {UI_IDLE, UI_TALK, UI_STANDBY, UI_VOLUME, UI_DISCONNECTED}) {
      p.keys.events.clear();
      PressInState(state, KEY_SHORTCUT, sync);
      // The modifier goes down first and comes up last, so the other key is struck while it is
      // held: 0x11 is Ctrl and 0x74 is F5. The second shortcut does the same with Alt, 0x12, and
      // F6, 0x75.
      EXPECT_EQ(p.keys.events, (std::vector<KeyEvent>{Down(0x11), Down(0x74), Up(0x74), Up(0x11)})) << state;
      p.keys.events.clear();
      PressInState(state, KEY_SHORTCUT2, sync);
      EXPECT_EQ(p.keys.events, (std::vector<KeyEvent>{Down(0x12), Down(0x75), Up(0x75), Up(0x12)})) << state;
    }
  }
}

TEST_F(KeyTest, StandbyWakesToIdleOnAnyKey) {
  Ui.LogoShown = 1;
  // On the idle screen this digit would open the dial screen. In standby the press is spent on
  // waking.
  PressInState(UI_STANDBY, KEY_1, false);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_EQ(Ui.LogoShown, 0);
  EXPECT_EQ(Model.TargetLength, 0);  // the digit did nothing else
  EXPECT_EQ(Ui.RedrawRequest, 1);
}

TEST_F(KeyTest, ContactListKeysInBothModes) {
  for (bool sync : {false, true}) {
    // The list is opened without the synchronous mode in both rounds, because there OK on idle
    // with several contacts sends commands to Skype and stays on the idle screen.
    PressInState(UI_IDLE, KEY_OK, false);
    ASSERT_EQ(Ui.UiState, UI_CONTACTS);
    EXPECT_EQ(Model.ContactCursor, 0);
    Press(KEY_DOWN, sync);
    Press(KEY_DOWN, sync);
    EXPECT_EQ(U8(Model.TargetName), "Carl");
    Press(KEY_DOWN, sync);
    EXPECT_EQ(Model.ContactCursor, 0);
    // On this screen digits move through the list instead of dialling: from index 0, two presses
    // of 2 end on Bob.
    Press(KEY_2, sync);
    Press(KEY_2, sync);
    EXPECT_EQ(U8(Model.TargetName), "Bob");
    Press(KEY_UP, sync);
    EXPECT_EQ(U8(Model.TargetName), "Anna");
    Press(KEY_BACK, sync);
    EXPECT_EQ(Ui.UiState, UI_IDLE);
    // Leaving the list empties the target handle, so no contact stays selected on the idle screen.
    EXPECT_EQ(U8(Model.TargetHandle), "");
  }
}

TEST_F(KeyTest, TalkContactsKeepTheCall) {
  TextCopy(Model.CallId[0], u"5");
  Model.CallCount = 1;
  PressInState(UI_TALK, KEY_OK, false);
  EXPECT_EQ(Ui.UiState, UI_TALK_CONTACTS);
  EXPECT_EQ(U8(Model.TargetHandle), "h_Anna");
  Press(KEY_DOWN, false);
  EXPECT_EQ(U8(Model.TargetName), "Bob");
  // END here only closes the list and goes back to the call. On the talk screen the same key would
  // finish it, which is what the call count checks.
  Press(KEY_END, false);
  EXPECT_EQ(Ui.UiState, UI_TALK);
  EXPECT_EQ(Model.CallCount, 1);
}

TEST_F(KeyTest, SearchStateOtherModeTypesArrows) {
  PressInState(UI_SEARCH, KEY_UP, false);
  PressInState(UI_TALK_SEARCH, KEY_DOWN, true);
  // Codes 38 and 40 are the up and down arrows, typed as real key strokes. The synchronous handler
  // in UI_SEARCH sends BTN_PRESSED commands instead, but in UI_TALK_SEARCH it types the arrow as
  // well.
  EXPECT_EQ(p.keys.events, (std::vector<KeyEvent>{Down(38), Up(38), Down(40), Up(40)}));
  PressInState(UI_SEARCH, KEY_OK, true);
  EXPECT_EQ(Model.ContactCursor, 0);
}

}  // namespace
}  // namespace tl::test
