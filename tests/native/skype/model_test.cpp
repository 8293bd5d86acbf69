// The contact list, call table and history operations.
#include "tests/native/skype/skype_fixture.h"

namespace tl::test {
namespace {

// Calls the model operations directly, without commands or replies for most tests, and checks what
// they leave in the shared Model and Ui state. Put loads a contact list, the operation under test
// runs, and List reads back the entries up to ContactCount. The sort tests also replace the name
// comparison in Sys.strings, which is global, and set it back before their local comparison object
// goes out of scope. Flags such as RedrawNext or ContactsReload are set to the opposite value
// before a call, so that a check proves the call changed them.
class ModelTest : public SkypeTest {
 protected:
  // Names (and handles "h" + name) with statuses, unsorted, ready.
  void Put(const std::vector<std::pair<std::u16string, int>>& entries) {
    // Empties entries left by a longer earlier list. It does not touch ContactCount, which is why
    // the count is set separately below.
    ClearContacts();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      TextCopy(Model.ContactName[i], entries[i].first);
      TextCopy(Model.ContactHandle[i], u"h" + entries[i].first);
      Model.ContactStatus[i] = entries[i].second;
    }
    Model.ContactCount = static_cast<int>(entries.size());
    // Starts as ready, so a test can see SortContacts withdraw it when it asks for a reload.
    Model.ContactsReady = 1;
  }
  std::vector<std::pair<std::string, int>> List() {
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < Model.ContactCount; ++i) out.push_back({Utf8(Model.ContactName[i]), Model.ContactStatus[i]});
    return out;
  }
  // A target being dialled: its handle and length, and the name looked up.
  void Target(const char16_t* handle, const char16_t* name) {
    TextCopy(Model.TargetHandle, handle);
    // The length is stored beside the handle and must agree with it; ClearCalls and
    // ClearTargetHandle reset both.
    Model.TargetLength = static_cast<std::int32_t>(TextLen(handle));
    TextCopy(Model.TargetName, name);
  }
};

using Entries = std::vector<std::pair<std::string, int>>;

TEST_F(ModelTest, SortOrdersByNameWithoutCaseThenReachableFirst) {
  // The version decides where status 9 goes. For dan 0, Bea 9, ann 0, Cy 3, name order is ann,
  // Bea, Cy, dan; moving the reachable one up gives Cy, ann, Bea, dan; version 1 then moves Bea to
  // the end. The online count is 1 either way, since only Cy is within 1..6.
  struct Case {
    std::vector<std::pair<std::u16string, int>> in;
    int version;
    Entries out;
    int online;
  } cases[] = {
      {{{u"carl", 0}, {u"Alice", 0}, {u"bob", 1}}, 2, {{"bob", 1}, {"Alice", 0}, {"carl", 0}}, 1},
      // Status 9 counts as unreachable, so it stays among the offline ones in name order...
      {{{u"dan", 0}, {u"Bea", 9}, {u"ann", 0}, {u"Cy", 3}}, 2, {{"Cy", 3}, {"ann", 0}, {"Bea", 9}, {"dan", 0}}, 1},
      // ...except with version 1 clients, which put it behind everyone.
      {{{u"dan", 0}, {u"Bea", 9}, {u"ann", 0}, {u"Cy", 3}}, 1, {{"Cy", 3}, {"ann", 0}, {"dan", 0}, {"Bea", 9}}, 1},
      // Statuses 7 and 8 are reachable for the grouping but only 1..6 count online.
      {{{u"z", 7}, {u"y", 0}, {u"x", 6}, {u"w", 2}}, 0, {{"w", 2}, {"x", 6}, {"z", 7}, {"y", 0}}, 2},
      // Equal names keep their first-found order.
      {{{u"b", 0}, {u"A", 1}, {u"a", 1}}, 0, {{"A", 1}, {"a", 1}, {"b", 0}}, 2},
  };
  for (const auto& c : cases) {
    Put(c.in);
    Model.SkypeMajorVersion = c.version;
    Ui.RedrawNext = 0;
    SortContacts();
    EXPECT_EQ(List(), c.out);
    EXPECT_EQ(Model.OnlineCount, c.online);
    EXPECT_EQ(Ui.RedrawNext, 1);
    EXPECT_EQ(Model.ContactsReload, 0);
    // Handles travel with their names.
    for (int i = 0; i < Model.ContactCount; ++i)
      EXPECT_EQ(Utf8(Model.ContactHandle[i]), "h" + Utf8(Model.ContactName[i]));
  }
}

// The names are ordered by the platform's comparison, not by code units.
TEST_F(ModelTest, SortUsesThePlatformsNameOrder) {
  SymbolsFirstStrings order;
  // Sys.strings now points at a local object, so it must be set back before this test returns.
  Sys.strings = &order;
  Put({{u"bob", 1}, {u"~tilde", 1}, {u"Alice", 1}, {u"_under", 1}, {u"carl", 0}, {u"#hash", 0}});
  SortContacts();
  // Here both symbols come before the letters, and the offline group is ordered by the same
  // comparison on its own.
  EXPECT_EQ(List(), (Entries{{"_under", 1}, {"~tilde", 1}, {"Alice", 1}, {"bob", 1}, {"#hash", 0}, {"carl", 0}}));
  // The ordinal order that the product's comparison replaces.
  Sys.strings = &platform.strings;
  Put({{u"bob", 1}, {u"~tilde", 1}, {u"Alice", 1}, {u"_under", 1}, {u"carl", 0}, {u"#hash", 0}});
  SortContacts();
  // "~" has a higher code than any letter, so it moves behind bob. "_" lies between the upper-case
  // and lower-case letters; it comes before Alice because the comparison works on lower-case
  // forms.
  EXPECT_EQ(List(), (Entries{{"_under", 1}, {"Alice", 1}, {"bob", 1}, {"~tilde", 1}, {"#hash", 0}, {"carl", 0}}));
}

// The name phase gives exactly what the plain selection sort gives (each
// position takes the first smallest name of the rest, swapped with the one
// that was there), equal names and the stop at an empty name included, in
// either name order.
TEST_F(ModelTest, SortByNameIsThePlainSelectionSort) {
  SymbolsFirstStrings symbolsFirst;
  // Pairs such as a/A and ab/aB compare equal, which puts the handling of ties to the test. Entry
  // 0, the empty name, is not drawn by the index below, which runs from 1 to 12; empty names are
  // made separately.
  const char16_t* const words[] = {u"", u"a", u"A", u"b", u"B", u"~", u"_a", u"ab", u"aB", u"\u00C9", u"\u00E9",
                                   u"\u674E", u"z"};
  // A fixed seed gives the same lists on every run, so a round number in a failure message is
  // enough to reproduce it.
  std::uint32_t seed = 12345;
  // The multiplication wraps at 32 bits by design. The result is taken from bits 16 to 30, because
  // the low bits of such a generator repeat after very short periods; it lies in 0..32767.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 400; ++round) {
    // The cast gives both branches the common interface type that the conditional operator needs.
    // Even rounds use the platform's comparison, odd rounds the symbols-first one.
    IStrings* order = round % 2 ? static_cast<IStrings*>(&symbolsFirst) : &platform.strings;
    Sys.strings = order;
    // The first 390 rounds use 1 to 40 contacts. The last ten use a full table or one or two
    // fewer, to reach the upper bound without making every round slow.
    const int n = round < 390 ? 1 + static_cast<int>(next() % 40) : kMaxContacts - static_cast<int>(next() % 3);
    // Every third round may hold empty names. Since the comparison alternates every second round,
    // both comparisons meet lists with and without them.
    const bool empties = round % 3 == 0;
    std::vector<std::pair<std::u16string, std::u16string>> ref;  // handle, name
    ClearContacts();
    for (int i = 0; i < n; ++i) {
      std::u16string name = words[1 + next() % 12];
      if (empties && next() % 8 == 0) name.clear();
      // The handle encodes the starting position and is unique, so it shows which of two equal
      // names ended where. Position 299 gives letter N (299 % 26 = 13), then 1 (299 / 26 = 11,
      // last digit 1), then 1 (299 / 260): "hN11".
      std::u16string handle = u"h" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'0' + i / 26 % 10)) +
                              std::u16string(1, static_cast<char16_t>(u'0' + i / 260));
      TextCopy(Model.ContactHandle[i], handle);
      TextCopy(Model.ContactName[i], name);
      Model.ContactStatus[i] = 1;  // one group: the status passes move nothing
      ref.push_back({handle, name});
    }
    Model.ContactCount = n;
    Model.ContactsReady = 1;
    Model.ContactsReload = 0;
    bool refReload = false;
    for (int i = 0; i + 1 < n; ++i) {
      // Only the name now standing at position i is tested, before the search. {"", b} therefore
      // stops at once with its order untouched. {b, "", a} does not stop: with empty names
      // comparing smallest, the empty one is swapped to the front and the result is "", a, b
      // without a reload.
      if (ref[i].second.empty()) {
        refReload = true;
        break;
      }
      int m = i;
      for (int j = i + 1; j < n; ++j)
        if (order->CompareNoCase(ref[j].second.c_str(), ref[m].second.c_str()) < 0) m = j;
      // The swap can reverse equal names further on: {b, B, a} becomes a, B, b. A stable sort
      // would give a, b, B and fail here, so SortContacts must reproduce the swaps' effect and not
      // merely a correct name order.
      std::swap(ref[i], ref[m]);
    }
    SortContacts();
    EXPECT_EQ(Model.ContactsReload, refReload ? 1 : 0) << round;
    for (int i = 0; i < n; ++i) {
      // Handles are compared as well as names, because names alone can't tell two identical
      // entries apart.
      ASSERT_EQ(std::u16string(Model.ContactHandle[i]), ref[i].first) << "round " << round << " position " << i;
      ASSERT_EQ(std::u16string(Model.ContactName[i]), ref[i].second) << "round " << round << " position " << i;
    }
  }
  // symbolsFirst ends with this test, and the global pointer must not outlive it.
  Sys.strings = &platform.strings;
}

TEST_F(ModelTest, SortWithEmptyNameRequestsReloadAndLeavesOrder) {
  // The empty name at the front ends the sort before anything moves. The status grouping is
  // skipped too: the offline first entry stays ahead of the two online ones.
  Put({{u"", 0}, {u"", 1}, {u"b", 1}});
  Ui.RedrawNext = 0;
  SortContacts();
  EXPECT_EQ(Model.ContactsReload, 1);
  EXPECT_EQ(Model.ContactsReady, 0);
  EXPECT_EQ(Ui.RedrawNext, 0);
  EXPECT_EQ(List(), (Entries{{"", 0}, {"", 1}, {"b", 1}}));

  // A single contact: nothing to order, nothing requested.
  Put({{u"", 0}});
  // The first half left the request at 1; it is cleared so the check below sees only this sort.
  // With one contact there is no pair to compare, so its empty name goes unnoticed and the sort
  // completes normally.
  Model.ContactsReload = 0;
  SortContacts();
  EXPECT_EQ(Model.ContactsReload, 0);
  EXPECT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(Ui.RedrawNext, 1);
}

TEST_F(ModelTest, SortOfFullListStaysInBounds) {
  ClearContacts();
  for (int i = 0; i < kMaxContacts; ++i) {
    // Names run backwards, from n499 at the front to n000 at the end, so nearly every entry has to
    // move. Zero padding makes text order equal number order.
    Format(Model.ContactName[i], "n%03d", kMaxContacts - 1 - i);
    Model.ContactStatus[i] = i % 2;
  }
  Model.ContactCount = kMaxContacts;
  SortContacts();
  EXPECT_EQ(Model.OnlineCount, 250);
  // Online ones first, each group in name order.
  EXPECT_EQ(Model.ContactStatus[0], 1);
  // Alternating statuses give 250 online contacts, so the border between the groups lies exactly
  // between positions 249 and 250.
  EXPECT_EQ(Model.ContactStatus[249], 1);
  EXPECT_EQ(Model.ContactStatus[250], 0);
  for (int i = 1; i < kMaxContacts; ++i) {
    // Skips the pair at the border, where the name order starts over. Names are unique, so within
    // a group each must be strictly smaller than the next.
    if (Model.ContactStatus[i] == Model.ContactStatus[i - 1]) {
      EXPECT_LT(TextCompareI(Model.ContactName[i - 1], Model.ContactName[i]), 0) << i;
    }
  }
}

TEST_F(ModelTest, RemoveContactShiftsAndKeepsCursorOnList) {
  struct Case {
    int count, cursor, remove;
    Entries out;
    int cursorAfter;
  } cases[] = {
      {3, 0, 0, {{"b", 1}, {"c", 2}}, 0},
      {3, 2, 2, {{"a", 0}, {"b", 1}}, 1},  // cursor on the removed last entry moves back
      {3, 1, 2, {{"a", 0}, {"b", 1}}, 1},
      {1, 0, 0, {}, 0},                     // the list empties; the cursor stays at 0
      {3, 1, 3, {{"a", 0}, {"b", 1}, {"c", 2}}, 1},   // past the list: refused
      {3, 1, -1, {{"a", 0}, {"b", 1}, {"c", 2}}, 1},  // negative: refused
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::u16string, int>> in = {{u"a", 0}, {u"b", 1}, {u"c", 2}};
    // Cuts a, b, c down to the case's count; the single-entry case keeps only a.
    in.resize(c.count);
    Put(in);
    Model.ContactCursor = c.cursor;
    // After a removal the position at the new count is the one just vacated: 3 contacts become 2,
    // and entry 2 must be empty. In the refused cases the count stays 3 and entry 3 was never
    // filled, so the same checks hold.
    RemoveContact(c.remove);
    EXPECT_EQ(List(), c.out) << c.remove;
    EXPECT_EQ(Model.ContactCursor, c.cursorAfter) << c.remove;
    // The vacated entry is empty.
    EXPECT_EQ(Model.ContactHandle[Model.ContactCount][0], 0);
    EXPECT_EQ(Model.ContactStatus[Model.ContactCount], 0);
  }
}

TEST_F(ModelTest, AppendContactCutsHandleAndRefusesPastTheTable) {
  Put({{u"a", 1}});
  Model.NameStepDue = 0;
  std::u16string longHandle(80, u'x');
  EXPECT_TRUE(AppendContact(longHandle.c_str()));
  EXPECT_EQ(Model.ContactCount, 2);
  // The cursor moves to the new contact and the name step becomes due, so the loading pass asks
  // for the name of the contact just added.
  EXPECT_EQ(Model.ContactCursor, 1);
  EXPECT_EQ(Model.NameStepDue, 1);
  // The 80 characters are cut to 63, and the append still succeeds.
  EXPECT_EQ(std::u16string(Model.ContactHandle[1]), std::u16string(63, u'x'));

  // The count alone is raised to make the table look full. A refused append must leave the count,
  // the cursor and the name step as they were; 7 is just a value that an unwanted change would
  // disturb.
  Model.ContactCount = kMaxContacts;
  Model.ContactCursor = 7;
  Model.NameStepDue = 0;
  EXPECT_FALSE(AppendContact(u"extra"));
  EXPECT_EQ(Model.ContactCount, kMaxContacts);
  EXPECT_EQ(Model.ContactCursor, 7);
  EXPECT_EQ(Model.NameStepDue, 0);
}

TEST_F(ModelTest, SelectContactCopiesTargetAndRefusesStrayPositions) {
  Put({{u"Ann", 1}, {u"Bo", 0}});
  SelectContact(1);
  EXPECT_EQ(Utf8(Model.TargetHandle), "hBo");
  EXPECT_EQ(Utf8(Model.TargetName), "Bo");
  // The trace counts positions from 1, so index 1 is written as 2.
  EXPECT_TRUE(platform.trace.Contains("Pos - 2 User:hBo <Bo>\n"));
  // -1 and kMaxContacts are the nearest positions outside the table on either side.
  for (int bad : {-1, kMaxContacts, 100000}) {
    // Fills the target first, so the empty fields afterwards prove that a refused position clears
    // the old target and does not leave it to be dialled.
    SelectContact(0);
    SelectContact(bad);
    EXPECT_EQ(Model.TargetHandle[0], 0) << bad;
    EXPECT_EQ(Model.TargetName[0], 0) << bad;
  }
}

TEST_F(ModelTest, ClearContactsEmptiesEverything) {
  Put({{u"Ann", 1}, {u"Bo", 2}});
  ClearContacts();
  EXPECT_EQ(Model.ContactCursor, 0);
  EXPECT_EQ(Model.ContactCount, 2);  // the caller sets the count
  EXPECT_EQ(Model.ContactHandle[0][0], 0);
  EXPECT_EQ(Model.ContactName[1][0], 0);
  EXPECT_EQ(Model.ContactStatus[1], 0);
}

TEST_F(ModelTest, ClearCallsEmptiesTableAndTarget) {
  TextCopy(Model.CallId[0], u"101");
  TextCopy(Model.CallId[1], u"102");
  TextCopy(Model.CallPartnerName[1], u"Bo");
  TextCopy(Model.CallStatusText[0], u"INPROGRESS");
  Target(u"12345", u"x");
  Model.CallCount = 2;
  Model.CallIndex = 1;
  ClearCalls();
  EXPECT_EQ(Model.CallCount, 0);
  EXPECT_EQ(Model.CallIndex, 0);
  // The first characters are combined with OR, which gives 0 only if every one of these texts is
  // empty.
  EXPECT_EQ(Model.CallId[0][0] | Model.CallId[1][0] | Model.CallPartnerName[1][0] | Model.CallStatusText[0][0], 0);
  EXPECT_EQ(Model.TargetHandle[0] | Model.TargetName[0], 0);
  EXPECT_EQ(Model.TargetLength, 0);
  // The trace shows the old ids, so each must be written before its slot is emptied.
  EXPECT_TRUE(platform.trace.Contains("CLEAR ID[0] - 101\n"));
  EXPECT_TRUE(platform.trace.Contains("CLEAR ID[1] - 102\n"));
}

TEST_F(ModelTest, SelectNextCallCycles) {
  struct Case {
    // With two calls the index goes 0, 1, 0. With one call or none it stays at 0, and the stray
    // indexes 5 and -3 come back to 0.
    int count, index, next;
  } cases[] = {{2, 0, 1}, {2, 1, 0}, {1, 0, 0}, {0, 0, 0}, {2, 5, 0}, {2, -3, 0}};
  for (const auto& c : cases) {
    Model.CallCount = c.count;
    Model.CallIndex = c.index;
    Ui.RedrawRequest = 0;
    SelectNextCall();
    EXPECT_EQ(Model.CallIndex, c.next) << c.count << " " << c.index;
    // The redraw is requested even when the index doesn't move.
    EXPECT_EQ(Ui.RedrawRequest, 1);
  }
}

TEST_F(ModelTest, HistoryKeepsTwentyNewestFirst) {
  for (HistoryList list : {HISTORY_DIALED, HISTORY_RECEIVED, HISTORY_MISSED}) {
    for (int i = 1; i <= 21; ++i) {
      // PushHistory makes room by shifting the entries down one place; filling in slot 0
      // afterwards is the caller's job.
      PushHistory(list);
      switch (list) {
        case HISTORY_DIALED: Format(Model.DialedList[0].Name, "n%d", i); break;
        case HISTORY_RECEIVED: Format(Model.ReceivedList[0].Name, "n%d", i); break;
        case HISTORY_MISSED: Format(Model.MissedList[0].Name, "n%d", i); break;
      }
    }
    auto name = [&](int k) {
      switch (list) {
        case HISTORY_DIALED: return Utf8(Model.DialedList[k].Name);
        case HISTORY_RECEIVED: return Utf8(Model.ReceivedList[k].Name);
        default: return Utf8(Model.MissedList[k].Name);
      }
    };
    int count = list == HISTORY_DIALED ? Model.DialedCount : list == HISTORY_RECEIVED ? Model.ReceivedCount : Model.MissedCount;
    // The 21st push does not raise the count past 20; it drops the oldest entry.
    EXPECT_EQ(count, 20);
    EXPECT_EQ(name(0), "n21");
    EXPECT_EQ(name(1), "n20");
    EXPECT_EQ(name(19), "n2");  // n1 fell off
  }
}

TEST_F(ModelTest, PushEmptiesHeadOfShortListsOnly) {
  TextCopy(Model.DialedList[0].Name, u"a");
  TextCopy(Model.DialedList[0].Handle, u"h");
  TextCopy(Model.DialedList[0].Time, u"10:00 01/02");
  // No count was set in this test, yet the entry moves to slot 1: the shift does not rely on the
  // count. The time travels with the name and handle.
  PushHistory(HISTORY_DIALED);
  EXPECT_EQ(Model.DialedList[0].Name[0] | Model.DialedList[0].Handle[0], 0);
  EXPECT_EQ(Utf8(Model.DialedList[1].Name), "a");
  EXPECT_EQ(Utf8(Model.DialedList[1].Time), "10:00 01/02");

  TextCopy(Model.MissedList[0].Name, u"m");
  Model.MissedList[0].MissedUnseen = 1;
  PushHistory(HISTORY_MISSED);
  EXPECT_EQ(Utf8(Model.MissedList[1].Name), "m");
  // The unseen mark must move along with its entry, or the number of unseen missed calls would be
  // credited to the wrong one.
  EXPECT_EQ(Model.MissedList[1].MissedUnseen, 1);
}

TEST_F(ModelTest, CountUnseenMissed) {
  for (int i = 0; i < 3; ++i) {
    PushHistory(HISTORY_MISSED);
    Model.MissedList[0].MissedUnseen = 1;
  }
  // Clears the mark of the middle entry, so counting can't stop at the first one already seen:
  // slots 0 and 2 give 2.
  Model.MissedList[1].MissedUnseen = 0;  // looked at
  EXPECT_EQ(CountUnseenMissed(), 2);
}

TEST_F(ModelTest, HistoryTimeFormat) {
  platform.clock.Set(2026, 3, 7, 9, 5, 59);
  // The text is 11 characters long, as in "09:05 07/03", so the buffer must hold at least 12 with
  // the closing zero.
  char16_t t[kHistoryTimeChars];
  FormatHistoryTime(t, platform.clock.Now());
  // Day comes before month, 7 March being 07/03, and each part has two digits. The 59 seconds are
  // dropped, not rounded up to 09:06.
  EXPECT_EQ(Utf8(t), "09:05 07/03");
  platform.clock.Set(2026, 12, 31, 23, 59, 0);
  FormatHistoryTime(t, platform.clock.Now());
  EXPECT_EQ(Utf8(t), "23:59 31/12");
}

TEST_F(ModelTest, EmptyingOperations) {
  TextCopy(Model.CallStatusText[1], u"RINGING");
  TextCopy(Model.CallId[2], u"7");
  TextCopy(Model.CallPartnerName[0], u"n");
  TextCopy(Model.CallPartnerHandle[0], u"h");
  Target(u"123", u"x");
  TextCopy(Model.ContactName[4], u"c");
  TextCopy(Model.ReceivedList[0].Name, u"r");
  TextCopy(Model.ReceivedList[0].Handle, u"rh");
  ClearCallStatus(1);
  ClearCallId(2);
  ClearCallPartner(0);
  ClearTargetHandle();
  ClearTargetName();
  ClearContactName(4);
  ClearHistoryHead(HISTORY_RECEIVED);
  EXPECT_EQ(Model.CallStatusText[1][0] | Model.CallId[2][0] | Model.CallPartnerName[0][0] |
                Model.CallPartnerHandle[0][0] | Model.TargetHandle[0] | Model.TargetName[0] |
                Model.ContactName[4][0] | Model.ReceivedList[0].Name[0] | Model.ReceivedList[0].Handle[0],
            0);
  EXPECT_EQ(Model.TargetLength, 0);
  // Out-of-table slots and positions are ignored rather than followed.
  ClearCallStatus(3);
  // No check follows these calls; they only have to return without touching memory outside the
  // tables.
  ClearCallId(-1);
  ClearCallPartner(kMaxCalls);
  ClearContactName(kMaxContacts);
}

TEST_F(ModelTest, RestartKeepsOnlyReceivedHistory) {
  Put({{u"a", 1}});
  Model.CallCount = 2;
  Model.CallIndex = 1;
  Model.DialedCount = Model.DialedCursor = 3;
  Model.MissedCount = Model.MissedCursor = 2;
  Model.ReceivedCount = 4;
  Model.ReceivedCursor = 1;
  Model.OutgoingCall = Model.IncomingRinging = 1;
  Model.TargetLength = 5;
  Model.LastKeyChar = u'7';
  // Set to something other than 7, so the check below shows that the restart changed it.
  Model.UserStatus = 1;
  Model.ContactsReady = 1;
  Model.NewCallInfoDue = Model.MissedInfoDue = 1;
  RestartModel();
  // The list is empty, so not ready; the partner queries went with the calls
  // and the missed entries they were to complete.
  EXPECT_EQ(Model.ContactsReady, 0);
  EXPECT_EQ(Model.NewCallInfoDue | Model.MissedInfoDue, 0);
  EXPECT_EQ(Model.CallCount | Model.CallIndex | Model.DialedCount | Model.DialedCursor | Model.MissedCount |
                Model.MissedCursor | Model.ContactCount | Model.OutgoingCall | Model.IncomingRinging |
                Model.TargetLength | Model.LastKeyChar,
            0);
  // The cursor restarts at 1, unlike the other positions and counts, which go to 0.
  EXPECT_EQ(Model.ContactCursor, 1);
  EXPECT_EQ(Model.UserStatus, 7);
  EXPECT_EQ(Model.ReceivedCount, 4);
  // The next logged-in status starts the contact loading.
  Parse(u"USERSTATUS ONLINE");
  // RestartModel itself sends nothing and leaves the list empty; parsing a logged-in status is
  // what requests the reload that fills it again.
  EXPECT_EQ(Model.ContactsReload, 1);
}

}  // namespace
}  // namespace tl::test
