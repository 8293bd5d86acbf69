// Composition of every screen, the date line, status labels and the marquee.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "handset/screens.h"
#include "skype/skype_state.h"
#include "skype/sip_state.h"
#include "tests/native/handset/fixture.h"
#include "ui/ui_state.h"

namespace tl::test {
namespace {

class ScreenTest : public HandsetTest {
 protected:
  // Appends at the current ContactCount, so the order of calls fixes the index that ContactCursor
  // later refers to. OnlineCount is left alone and must be set by the test if the counter is
  // checked. Nothing here checks the capacity of the arrays.
  void AddContact(const char16_t* handle, const char16_t* name, int status) {
    int i = Model.ContactCount++;
    TextCopy(Model.ContactHandle[i], handle);
    TextCopy(Model.ContactName[i], name);
    Model.ContactStatus[i] = status;
  }
  // The statuses 1, 3, 5, 0 and 9 each lead to a different icon, so a row drawn with a neighbour's
  // status fails the icon check. OnlineCount is set by hand and, with five contacts, makes the
  // counter "3/5".
  void FiveContacts() {
    AddContact(u"alice", u"Alice", 1);
    AddContact(u"bob", u"Bob", 3);
    AddContact(u"carl", u"Carl", 5);
    AddContact(u"dora", u"Dora", 0);
    AddContact(u"eve", u"Eve", 9);
    Model.OnlineCount = 3;
  }
  // Marks the first n entries unseen and makes them the whole list. Flags beyond n are not
  // cleared, so a smaller n after a larger one leaves old marks behind.
  void MissedUnseen(int n) {
    for (int i = 0; i < n; ++i) Model.MissedList[i].MissedUnseen = 1;
    Model.MissedCount = n;
  }
  // Status-line cells read back from `column` (8 pixels each).
  static std::u16string Status(int column, int count) { return Cells(0, column / 8, count); }
  // A list row: cells 2..15 of `line`.
  static std::u16string Row(int line, bool highlighted, const std::u16string& wides = u"") {
    // The first two cells, 16 columns, belong to the row's icon, which leaves 14 of the 16 cells
    // for the text. A highlighted row has to be read as such.
    return Cells(line, 2, 14, highlighted, wides);
  }
};

TEST_F(ScreenTest, ClockSitsAtColumns72To112AndTheImageIsSubmitted) {
  RenderScreen(UI_IDLE);
  // Column 72 is cell 9. The text has a leading blank there, its first digit at column 80 and its
  // last cell at column 112.
  EXPECT_EQ(Status(72, 6), u" 09:41");
  EXPECT_EQ(Handset.ImagePending, 1);
  EXPECT_EQ(Handset.ImageBusy, 1);
  // 128 columns times 8 pages, one byte for each column of a page, gives 1024 bytes.
  EXPECT_EQ(Handset.ImageLength, 1024);
  EXPECT_EQ(0, std::memcmp(Handset.ImageBuffer, Display.LcdCanvas, kImageBytes));
}

TEST_F(ScreenTest, EveryScreenStartsFromABlankCanvas) {
  // Filling the canvas with a non-zero pattern makes any byte that rendering fails to clear show
  // up. State 25 draws nothing of its own here, so only the clock may remain.
  std::memset(Display.LcdCanvas, 0xAA, sizeof Display.LcdCanvas);
  RenderScreen(static_cast<UiStateValue>(25));
  for (int i = 0; i < kImageBytes; ++i) {
    // The remainder is the column and i < 256 selects pages 0 and 1, so the exemption covers the
    // status line from column 72 to its right edge.
    if (i % 128 >= 72 && i < 256) continue;  // the clock
    ASSERT_EQ(Canvas(i), 0) << i;
  }
  EXPECT_EQ(Status(72, 6), u" 09:41");
}

// The title gives way to the count of unseen missed calls, and the
// missed-call icon shows, from the first unseen one on; seen entries do not
// count.
TEST_F(ScreenTest, IdleScreenByUnseenMissedCalls) {
  struct Row {
    int missed, unseen, status;
    const char16_t* title;
    int statusIcon;
    bool missedIcon;
  };
  const Row rows[] = {
      {0, 0, 1, u"  Skype Phone ", ICON_ONLINE, false},
      {2, 0, 1, u"  Skype Phone ", ICON_ONLINE, false},  // all seen
      {1, 1, 3, u" 1 Missed Call ", ICON_LEAVE, true},
      {3, 1, 3, u" 1 Missed Call ", ICON_LEAVE, true},  // two of three seen
      {2, 2, 3, u" 2 Missed Call ", ICON_LEAVE, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.missed << " missed, " << r.unseen << " unseen");
    // Every entry is rewritten for each row because the model persists across the loop. Without
    // the zeros, a mark left by an earlier row would be counted again.
    for (int i = 0; i < kHistoryEntries; ++i) Model.MissedList[i].MissedUnseen = i < r.unseen ? 1 : 0;
    Model.MissedCount = r.missed;
    Model.UserStatus = r.status;
    RenderScreen(UI_IDLE);
    EXPECT_EQ(Line(1), Pad16(r.title));
    EXPECT_EQ(Line(2), Pad16(u"  17/12/26 Thur"));
    EXPECT_EQ(Line(3), Pad16(u""));
    EXPECT_TRUE(HasIcon(r.statusIcon, 0, 0));
    if (r.missedIcon)
      EXPECT_TRUE(HasIcon(ICON_NO_RESPONSE, 0, 48));
    else
      EXPECT_TRUE(Blank(0, 48));
  }
}

TEST_F(ScreenTest, IdleScreenInSimplifiedChinese) {
  App.LanguageIndex = 1;
  // Text ids are the English id plus 100 times the language index, so the English title 10104
  // becomes 10204 for language 1.
  std::u16string title = p.strings.Load(10204);
  ASSERT_FALSE(title.empty());
  // Collects the wide characters of the title, the missed-call text and the weekday. Line gets
  // them as its second argument when the Chinese text is read back.
  std::u16string wides;
  for (char16_t c : title + p.strings.Load(10207) + p.strings.Load(10243))
    if (c >= 384) wides += c;
  RenderScreen(UI_IDLE);
  std::u16string padded = title;
  int cells = 0;
  for (char16_t c : title) cells += c >= 384 ? 2 : 1;
  // Padding counts cells, not characters: a title with four wide characters takes eight cells and
  // gets eight blanks.
  padded.append(static_cast<std::size_t>(16 - cells), u' ');
  EXPECT_EQ(Line(1, wides), padded) << "string 10204";
  // The date with its blanks takes 11 cells and the last blank one, which leaves four cells for
  // the weekday.
  EXPECT_EQ(Line(2, wides), u"  17/12/26 " + p.strings.Load(10243) + u" ") << "Thursday in Chinese";

  MissedUnseen(3);
  RenderScreen(UI_IDLE);
  std::u16string missed = p.strings.Load(10207);
  missed.replace(missed.find(u"%1"), 2, u"3");
  // Comparing only the first characters avoids having to work out how many blanks follow the text.
  EXPECT_EQ(Line(1, wides).substr(0, missed.size()), missed) << "string 10207 with the count";
}

TEST_F(ScreenTest, HandsetTextsFitTheirLines) {
  // Every translated handset text fits 16 cells, a character of code 384 or
  // more taking two.
  for (unsigned language : {1u, 2u, 6u}) {
    for (unsigned base = 10101; base <= 10148; ++base) {
      std::u16string text = p.strings.Load(base + 100 * language);
      // An id with no English text is not in use and is skipped. Any id that has one must have a
      // translation too.
      if (std::u16string english = p.strings.Load(base); english.empty()) continue;
      EXPECT_FALSE(text.empty()) << base + 100 * language;
      std::size_t at = text.find(u"%1");
      // The count is tested with two digits, since "%1" itself says nothing about the width of the
      // finished text.
      if (at != std::u16string::npos) text.replace(at, 2, u"20");
      int cells = 0;
      for (char16_t c : text) cells += c >= 384 ? 2 : 1;
      EXPECT_LE(cells, 16) << base + 100 * language;
    }
  }
}

TEST_F(ScreenTest, DateLineNamesTheWeekday) {
  struct Case {
    int year, month, day;
    std::u16string expected;
  };
  // The cases cover every day of the week, the turn of the year, and a day and month below ten,
  // which get a leading zero. DateLine returns its text without padding at the end.
  const Case cases[] = {
      {2026, 12, 17, u"  17/12/26 Thur"}, {2026, 12, 20, u"  20/12/26 Sun"}, {2026, 12, 21, u"  21/12/26 Mon"},
      {2027, 1, 2, u"  02/01/27 Sat"},    {2026, 12, 16, u"  16/12/26 Wed"}, {2030, 3, 5, u"  05/03/30 Tue"},
      {2026, 12, 18, u"  18/12/26 Fri"},
  };
  for (const Case& c : cases) {
    p.clock.Set(c.year, c.month, c.day, 12, 0, 0);
    EXPECT_EQ(DateLine(), c.expected);
  }
}

TEST_F(ScreenTest, DialScreenShowsUpToFortyEightCharacters) {
  struct Case {
    int length;
    std::u16string l1, l2, l3;
  };
  // 63 characters, none repeated within the first 62, so text taken from the wrong offset cannot
  // match by chance.
  const std::u16string digits = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0";
  const Case cases[] = {
      {5, u"01234", u"", u""},
      {40, digits.substr(0, 16), digits.substr(16, 16), digits.substr(32, 8)},
      {48, digits.substr(0, 16), digits.substr(16, 16), digits.substr(32, 16)},
      {63, digits.substr(0, 16), digits.substr(16, 16), digits.substr(32, 16)},
  };
  // Three lines of 16 cells hold 48 characters. At 40 the last line gets the remaining 8, and at
  // 63 the first 48 stay in view while the tail is dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TextCopy(Model.TargetHandle, digits.substr(0, c.length).c_str());
    RenderScreen(UI_DIAL);
    EXPECT_EQ(Line(1), Pad16(c.l1));
    EXPECT_EQ(Line(2), Pad16(c.l2));
    EXPECT_EQ(Line(3), Pad16(c.l3));
    EXPECT_TRUE(HasIcon(ICON_DIAL_STATUS, 0, 0));
  }
}

TEST_F(ScreenTest, IncomingScreen) {
  TextCopy(Model.CallPartnerName[0], u"Alice");
  TextCopy(Model.CallStatusText[0], u"RINGING");
  RenderScreen(UI_INCOMING);
  EXPECT_EQ(Line(1), Pad16(u"Alice"));
  EXPECT_EQ(Line(2), Pad16(u"RINGING"));
  EXPECT_EQ(Line(3), Pad16(u""));
  EXPECT_TRUE(HasIcon(ICON_BE_CALLED, 0, 0));
}

TEST_F(ScreenTest, TalkScreenShowsMinutesAndSecondsOfTheCall) {
  struct Case {
    std::int64_t elapsed;
    std::u16string shown;
  };
  // Minutes wrap at the hour: 3907 seconds is 1 h 5 min 7 s and shows 05:07, and 3600 shows 00:00.
  // A start time in the future, here by 5 seconds, also shows 00:00.
  const Case cases[] = {{0, u"00:00"}, {59, u"00:59"}, {3907, u"05:07"}, {3599, u"59:59"}, {3600, u"00:00"},
                        {-5, u"00:00"}};
  TextCopy(Model.CallPartnerName[0], u"Bob");
  TextCopy(Model.CallStatusText[0], u"INPROGRESS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    Model.CallStart[0] = p.clock.Now() - c.elapsed;
    RenderScreen(UI_TALK);
    EXPECT_EQ(Line(1), Pad16(u"Bob"));
    EXPECT_EQ(Line(2), Pad16(u"IN PROGRESS..."));
    EXPECT_EQ(Line(3), Pad16(u"   " + c.shown));
  }
}

TEST_F(ScreenTest, TalkScreenIconFollowsTheHold) {
  // Hold values 1 and 2 both give the hold icon. 3 falls back to the dial icon, so the choice is
  // not a plain test for non-zero.
  const std::pair<int, int> cases[] = {{0, ICON_DIAL}, {1, ICON_HOLD}, {2, ICON_HOLD}, {3, ICON_DIAL}};
  for (auto [hold, icon] : cases) {
    Model.CallHold[0] = static_cast<std::uint8_t>(hold);
    RenderScreen(UI_OUTGOING);
    EXPECT_TRUE(HasIcon(icon, 0, 0)) << hold;
  }
}

TEST_F(ScreenTest, TalkScreenWithoutALabelLeavesLineTwoBlank) {
  TextCopy(Model.CallPartnerName[0], u"Bob");
  TextCopy(Model.CallStatusText[0], u"SOMETHING ELSE");
  RenderScreen(UI_TALK);
  EXPECT_EQ(Line(2), std::u16string(16, u' '));
  EXPECT_TRUE(Blank(4, 0, 128));
  EXPECT_EQ(Line(3), Pad16(u"")) << "no call time unless in progress";
}

TEST_F(ScreenTest, ContactListRows) {
  FiveContacts();
  struct Case {
    int cursor;
    std::u16string above, at, below;
    int aboveIcon, atIcon, belowIcon;  // 0: none
  };
  // The cursor's contact stays on the middle line with its neighbours around it. At cursor 0 the
  // line above is empty and at cursor 4, the last contact, the line below is.
  const Case cases[] = {
      {0, u"", u"Alice", u"Bob", 0, ICON_ONLINE, ICON_LEAVE},
      {2, u"Bob", u"Carl", u"Dora", ICON_LEAVE, ICON_NO_INTERRUPT, ICON_OFFLINE},
      {4, u"Dora", u"Eve", u"", ICON_OFFLINE, ICON_INVALIDATE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    Model.ContactCursor = c.cursor;
    RenderScreen(UI_CONTACTS);
    EXPECT_EQ(Row(1, false), Pad16(c.above).substr(0, 14));
    EXPECT_EQ(Row(2, true), Pad16(c.at).substr(0, 14)) << "the cursor row is highlighted";
    EXPECT_EQ(Row(3, false), Pad16(c.below).substr(0, 14));
    const int pages[] = {2, 4, 6};
    const int icons[] = {c.aboveIcon, c.atIcon, c.belowIcon};
    for (int r = 0; r < 3; ++r) {
      if (icons[r])
        EXPECT_TRUE(HasIcon(icons[r], pages[r], 0)) << "row " << r;
      else
        EXPECT_TRUE(Blank(pages[r], 0)) << "row " << r;
    }
    EXPECT_TRUE(HasIcon(ICON_FRIEND_LIST, 0, 0));
    // "3/5" has three characters and the counter is drawn two at a time, hence the blank. Column
    // 16 is the first one right of the screen's icon.
    EXPECT_EQ(Status(16, 4), u"3/5 ") << "counter, padded to an even length";
  }
}

TEST_F(ScreenTest, EmptyContactList) {
  // No contacts are added, so the list shows its message instead of rows, while the icon and the
  // counter are still drawn.
  Model.OnlineCount = 0;
  RenderScreen(UI_CONTACTS);
  EXPECT_EQ(Line(1), Pad16(u"No Contact"));
  EXPECT_TRUE(HasIcon(ICON_FRIEND_LIST, 0, 0));
  EXPECT_EQ(Status(16, 4), u"0/0 ");
}

TEST_F(ScreenTest, CounterIsDrawnInPairsAndCoversTheClock) {
  for (int i = 0; i < 10; ++i) AddContact(u"h", u"N", 1);
  // Only the count is raised to 500 for a long counter; ten contacts are filled in. The cursor
  // stays at 0 so that the rows drawn are among those ten.
  Model.ContactCount = 500;
  Model.OnlineCount = 12345;
  Model.ContactCursor = 0;
  RenderScreen(UI_CONTACTS);
  EXPECT_EQ(Status(16, 10), u"12345/500 ");
  // Ten characters from column 16 end at column 95. That covers the clock's blank and "09", and
  // leaves the part from column 96.
  EXPECT_EQ(Status(96, 3), u":41") << "the clock beyond the counter is still there";
  // Successive drawings start two characters apart but run up to four characters on, so they
  // overlap: starts 0, 2, 4 and 6 of "12345/500 " give these four strings.
  EXPECT_EQ(std::count_if(p.glyphs.calls.begin(), p.glyphs.calls.end(),
                          [](const std::u16string& s) { return s == u"1234" || s == u"345/" || s == u"5/50" || s == u"500 "; }),
            4) << "one drawing per pair";
}

TEST_F(ScreenTest, LongContactNameIsCutAtCellFifteen) {
  AddContact(u"w", u"\u5F20\u4E09\u674E\u56DB\u738B\u4E94\u8D75\u516D\u94B1\u4E03", 1);
  AddContact(u"n", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1);
  Model.ContactCursor = 1;
  RenderScreen(UI_CONTACTS);
  const std::u16string wides = u"\u5F20\u4E09\u674E\u56DB\u738B\u4E94\u8D75\u516D\u94B1\u4E03";
  // Ten wide characters would need 20 cells. The 14 of the row hold seven, just as they hold 14
  // narrow letters in the row below.
  EXPECT_EQ(Row(1, false, wides), u"\u5F20\u4E09\u674E\u56DB\u738B\u4E94\u8D75");
  EXPECT_EQ(Row(2, true), u"ABCDEFGHIJKLMN");
}

TEST_F(ScreenTest, TwoCallRows) {
  TextCopy(Model.CallPartnerName[0], u"Alice");
  TextCopy(Model.CallPartnerName[1], u"Bob");
  struct Case {
    const char16_t* status;
    int icon;
  };
  const Case cases[] = {
      {u"INPROGRESS", ICON_TALK_STATUS}, {u"RINGING", ICON_DIAL},  {u"ROUTING", ICON_DIAL},
      {u"REMOTEHOLD", ICON_HOLD},        {u"LOCALHOLD", ICON_HOLD}, {u"ONHOLD", ICON_HOLD},
      {u"FINISHED", ICON_SKYPEME},       {u"", ICON_SKYPEME},
  };
  for (UiStateValue state : {UI_TWO_CALLS, UI_CONFERENCE, UI_WAITING}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf16ToUtf8(c.status));
      TextCopy(Model.CallStatusText[0], c.status);
      TextCopy(Model.CallStatusText[1], u"LOCALHOLD");
      Model.CallIndex = 1;
      RenderScreen(state);
      EXPECT_EQ(Row(1, false), Pad16(u"Alice").substr(0, 14));
      EXPECT_EQ(Row(2, true), Pad16(u"Bob").substr(0, 14));
      EXPECT_EQ(Line(3), Pad16(u""));
      EXPECT_TRUE(HasIcon(c.icon, 2, 0));
      EXPECT_TRUE(HasIcon(ICON_HOLD, 4, 0));
      EXPECT_TRUE(HasIcon(ICON_MULTI_CALL, 0, 0));
    }
  }
}

TEST_F(ScreenTest, TwoCallRowWithoutPartnerNameIsBlank) {
  TextCopy(Model.CallPartnerName[0], u"Alice");
  Model.CallIndex = 1;
  RenderScreen(UI_TWO_CALLS);
  EXPECT_EQ(Row(1, false), Pad16(u"Alice").substr(0, 14));
  EXPECT_TRUE(Blank(4, 16, 112)) << "neither text nor highlight";
}

TEST_F(ScreenTest, ContactsDuringACall) {
  FiveContacts();
  Model.ContactCursor = 1;
  TextCopy(Model.CallPartnerName[0], u"Partner");
  Model.CallHold[0] = 1;
  RenderScreen(UI_TALK_CONTACTS);
  // Cells 0 and 1 of lines 1 and 3 carry icons.
  EXPECT_EQ(Cells(1, 2, 14), Pad16(u"Partner").substr(0, 14));
  EXPECT_EQ(Line(2), Pad16(u""));
  EXPECT_EQ(Cells(3, 2, 14), Pad16(u"Bob").substr(0, 14));
  EXPECT_TRUE(HasIcon(ICON_TALK_STATUS, 0, 0));
  EXPECT_TRUE(HasIcon(ICON_HOLD, 2, 0));
  EXPECT_TRUE(HasIcon(ICON_LEAVE, 6, 0));
}

TEST_F(ScreenTest, HistoryScreens) {
  struct Case {
    UiStateValue state;
    int icon;
    std::u16string empty;
  };
  const Case cases[] = {
      {UI_DIALED, ICON_CALLING2, u"No Dialed Calls"},
      {UI_MISSED, ICON_NO_RESPONSE, u"No Missed Calls"},
      {UI_RECEIVED, ICON_BE_CALLED, u"No Received Call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // The state of the previous pass must go first, or the empty message could not be tested.
    ResetSkypeState();
    RenderScreen(c.state);
    EXPECT_EQ(Line(1), Pad16(c.empty));
    EXPECT_TRUE(HasIcon(c.icon, 0, 0));

    // Generic, so that the same two entries can be put into any of the three lists along with its
    // own count and cursor.
    auto fill = [](auto& list, std::int32_t& count, std::int32_t& cursor) {
      TextCopy(list[0].Name, u"Newest");
      TextCopy(list[0].Time, u"08:15 16/12");
      TextCopy(list[1].Name, u"Older");
      TextCopy(list[1].Time, u"23:59 01/11");
      count = 2;
      cursor = 1;
    };
    if (c.state == UI_DIALED) fill(Model.DialedList, Model.DialedCount, Model.DialedCursor);
    if (c.state == UI_MISSED) fill(Model.MissedList, Model.MissedCount, Model.MissedCursor);
    if (c.state == UI_RECEIVED) fill(Model.ReceivedList, Model.ReceivedCount, Model.ReceivedCursor);
    RenderScreen(c.state);
    EXPECT_EQ(Line(1), Pad16(u"(2)Older"));
    EXPECT_EQ(Line(2), Pad16(u"01/11"));
    EXPECT_EQ(Line(3), Pad16(u"23:59"));
    EXPECT_TRUE(HasIcon(c.icon, 0, 0));
  }
}

TEST_F(ScreenTest, HistoryNameShowsAtMostFifteenCharacters) {
  TextCopy(Model.DialedList[0].Name, u"ABCDEFGHIJKLMNOPQRSTU");
  Model.DialedCount = 1;
  RenderScreen(UI_DIALED);
  // The prefix "(1)" takes three of the 16 cells, so 13 letters of the name are visible.
  EXPECT_EQ(Line(1), u"(1)ABCDEFGHIJKLM");
}

TEST_F(ScreenTest, CallErrorScreen) {
  // The run of four spaces is part of the stored text. The label lookup compares it as it stands,
  // and a single space would not match.
  TextCopy(Model.CallStatusText[0], u"INVALID    PSTN Number");
  RenderScreen(UI_CALL_ERROR);
  EXPECT_EQ(Line(1), Pad16(u"Invalid Num"));
  // Columns 0 to 71 of page 0 stay empty because this screen has no status icon.
  EXPECT_TRUE(Blank(0, 0, 72));
}

TEST_F(ScreenTest, ABridgesFailedCallShowsItsProblem) {
  Sip.Seen = 1;
  TextCopy(Model.CallStatusText[0], kSipCallFailed);
  const struct {
    SipWord word;
    const char16_t* line2;
  } cases[] = {{SipWord::Refused, u"WRONG PASSWORD"}, {SipWord::NoAnswer, u"NO REGISTRAR"},
               {SipWord::Registered, u""}};
  for (const auto& c : cases) {
    Sip.Word = c.word;
    RenderScreen(UI_CALL_ERROR);
    EXPECT_EQ(Line(1), Pad16(u"CALL FAILED"));
    EXPECT_EQ(Line(2), Pad16(c.line2));
  }
  // Skype's own errors show as they always did, with the bridge or not.
  TextCopy(Model.CallStatusText[0], u"INVALID    PSTN Number");
  Sip.Word = SipWord::Refused;
  RenderScreen(UI_CALL_ERROR);
  EXPECT_EQ(Line(1), Pad16(u"Invalid Num"));
  EXPECT_EQ(Line(2), Pad16(u""));
}

TEST_F(ScreenTest, ABridgesFailedCallShowsTheReasonItGave) {
  Sip.Seen = 1;
  Sip.Word = SipWord::Refused;  // a problem in force gives way to the call's own reason
  TextCopy(Model.CallStatusText[0], kSipCallFailed);
  const struct {
    SipCallReason reason;
    int code;
    int language;
    const char16_t* line2;
  } cases[] = {
      {SipCallReason::NoEncryption, 488, 0, u"NO ENCRYPTION"}, {SipCallReason::Busy, 486, 0, u"BUSY"},
      {SipCallReason::Other, 403, 0, u"SIP ERROR 403"},        {SipCallReason::Other, 0, 0, u"SIP ERROR"},
      {SipCallReason::None, 0, 0, u"WRONG PASSWORD"},
      // Seven wide characters: fourteen cells and two blank ones.
      {SipCallReason::NoEncryption, 488, 2, u"對方不支援加密  "},
  };
  // A reason other than None wins over Sip.Word. The code is shown for Other alone and only when
  // it is not 0: 403 gives "SIP ERROR 403", 0 gives "SIP ERROR", and 488 with NoEncryption is not
  // printed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Sip.FailedReason = c.reason;
    Sip.FailedCode = c.code;
    App.LanguageIndex = c.language;
    RenderScreen(UI_CALL_ERROR);
    EXPECT_EQ(Line(2, u"對方不支援加密"), c.language ? std::u16string(c.line2) : Pad16(c.line2));
  }
  // The last case left another language selected, and the text expected below is English.
  App.LanguageIndex = 0;
  // Skype's own errors never show it.
  Sip.FailedReason = SipCallReason::Busy;
  TextCopy(Model.CallStatusText[0], u"INTERNAL   ERROR");
  RenderScreen(UI_CALL_ERROR);
  EXPECT_EQ(Line(1), Pad16(u"INTERNAL ERROR"));
  EXPECT_EQ(Line(2), Pad16(u""));
}

TEST_F(ScreenTest, SearchResultFoundShowsTheContactList) {
  FiveContacts();
  TextCopy(Model.FocusHandle, u"dora");
  Model.ContactCursor = 0;
  RenderScreen(UI_SEARCH);
  // Rendering has a side effect: it looks up FocusHandle among the contacts and moves the cursor
  // to the match, here from 0 to 3, before drawing the list.
  EXPECT_EQ(Model.ContactCursor, 3);
  EXPECT_EQ(Row(2, true), Pad16(u"Dora").substr(0, 14));
  EXPECT_EQ(std::u16string(Model.FocusHandle), u"dora");
  EXPECT_TRUE(HasIcon(ICON_FRIEND_LIST, 0, 0));
}

TEST_F(ScreenTest, SearchResultNotFound) {
  FiveContacts();
  TextCopy(Model.FocusHandle, u"zed");
  TextCopy(Model.ShownName, u"NOT FOUND");
  Ui.SearchLetter = u'Z';
  RenderScreen(UI_SEARCH);
  // A handle that matches no contact is cleared during rendering, so the second rendering below
  // starts with an empty one and must still show the message.
  EXPECT_EQ(Model.FocusHandle[0], 0) << "the handle is emptied";
  EXPECT_EQ(Line(2), Pad16(u"Z NOT FOUND"));
  EXPECT_EQ(Status(16, 4), u"3/5 ");
  EXPECT_TRUE(HasIcon(ICON_FRIEND_LIST, 0, 0));

  // Without a letter its cell is drawn as a blank, so the message keeps its position on the line.
  Ui.SearchLetter = 0;
  RenderScreen(UI_SEARCH);
  EXPECT_EQ(Line(2), Pad16(u"  NOT FOUND")) << "no letter chosen";
}

TEST_F(ScreenTest, SearchResultDuringACall) {
  FiveContacts();
  TextCopy(Model.CallPartnerName[0], u"Partner");
  TextCopy(Model.FocusHandle, u"carl");
  Model.ShownStatus = 5;
  RenderScreen(UI_TALK_SEARCH);
  EXPECT_EQ(Model.ContactCursor, 2);
  EXPECT_EQ(Cells(1, 2, 14), Pad16(u"Partner").substr(0, 14));
  EXPECT_EQ(Cells(3, 2, 14), Pad16(u"Carl").substr(0, 14));
  EXPECT_TRUE(HasIcon(ICON_TALK_STATUS, 0, 0));
  // CallHold was never set, so the partner's row has the dial icon and not the hold icon.
  EXPECT_TRUE(HasIcon(ICON_DIAL, 2, 0));
  EXPECT_TRUE(HasIcon(ICON_NO_INTERRUPT, 6, 0));

  TextCopy(Model.FocusHandle, u"nobody");
  TextCopy(Model.ShownName, u"NOT FOUND");
  Ui.SearchLetter = u'N';
  RenderScreen(UI_TALK_SEARCH);
  EXPECT_EQ(Line(3), Pad16(u"N NOT FOUND"));
  EXPECT_EQ(Model.FocusHandle[0], 0);
  EXPECT_EQ(Status(16, 4), u"3/5 ");

  // With the contacts gone, "No Contact" replaces the not-found message, although the search
  // letter set above is not cleared here.
  ResetSkypeState();
  TextCopy(Model.CallPartnerName[0], u"Partner");
  RenderScreen(UI_TALK_SEARCH);
  EXPECT_EQ(Line(3), Pad16(u"No Contact"));
  EXPECT_EQ(Status(16, 4), u"0/0 ");
}

// The icons of a bar, stamped in drawing order, as the test expects them.
std::vector<unsigned char> Stamp(std::vector<std::pair<int, int>> icons) {
  std::vector<unsigned char> area(256, 0);  // pages 6 and 7
  for (auto [kind, column] : icons) {
    auto icon = IconPattern(IconFileName(kind));
    for (int i = 0; i < 16 && column + i < 128; ++i) {
      // Later icons overwrite earlier ones instead of merging with them, so the order of the list
      // matters where icons overlap. The first 16 bytes of a pattern are the upper page, the next
      // 16 the lower one.
      area[column + i] = icon[i];
      area[128 + column + i] = icon[16 + i];
    }
  }
  return area;
}

// Page 6 starts at byte 6 * 128 = 768, and pages 6 and 7 run to the end of the canvas.
std::vector<unsigned char> BottomPages() { return std::vector<unsigned char>(Display.LcdCanvas + 768, Display.LcdCanvas + 1024); }

TEST_F(ScreenTest, VolumeScreen) {
  Ui.VolumeLevel = 3;
  RenderScreen(UI_VOLUME);
  EXPECT_EQ(Line(1), Pad16(u"    Volume    "));
  EXPECT_EQ(Line(2), u"      3/16      ");
  std::vector<std::pair<int, int>> icons;
  // Eight bars, 8 columns apart, from 28 to 84.
  for (int x = 28; x <= 84; x += 8) icons.push_back({ICON_VOLUME_BAR, x});
  // One mark for each level, 4 columns apart, drawn from the right: level 3 gives columns 32, 28
  // and 24. Each icon is 16 wide, so a mark covers most of the one drawn before it.
  for (int j = 2; j >= 0; --j) icons.push_back({ICON_VOLUME_LEVEL, 24 + 4 * j});
  icons.push_back({ICON_VOLUME, 16});
  EXPECT_EQ(BottomPages(), Stamp(icons));
}

TEST_F(ScreenTest, ContrastScreen) {
  App.ContrastLevel = 44;
  App.ContrastLow = 32;
  RenderScreen(UI_CONTRAST);
  EXPECT_EQ(Line(1), Pad16(u"   Contrast   "));
  EXPECT_EQ(Line(2), u"      4/8       ");
  std::vector<std::pair<int, int>> icons;
  for (int x = 24; x <= 80; x += 8) icons.push_back({ICON_VOLUME_BAR, x});
  // Step 4 gives marks at 48, 40, 32 and 24, 8 columns apart where the volume screen uses 4. The
  // contrast icon at 16 comes last and covers the left half of the mark at 24.
  for (int j = 3; j >= 0; --j) icons.push_back({ICON_VOLUME_LEVEL, 24 + 8 * j});
  icons.push_back({ICON_CONTRAST, 16});
  EXPECT_EQ(BottomPages(), Stamp(icons));
}

TEST_F(ScreenTest, LoadingScreen) {
  Model.UserStatus = 1;
  // This screen uses the contact cursor as the number loaded so far, against ContactCount as the
  // total, and the load timer as the seconds left.
  Model.ContactCursor = 3;
  Model.ContactCount = 10;
  Model.ContactLoadTimer = 7;
  RenderScreen(UI_LOADING);
  EXPECT_EQ(Line(1), u" START LOADING! ");
  EXPECT_EQ(Line(2), u"   3  /10       ");
  EXPECT_EQ(Line(3), u"  remain 7 s    ");
  EXPECT_TRUE(HasIcon(ICON_ONLINE, 0, 0));

  // Status 0 and status 7 both count as not connected and replace the progress text on all three
  // lines.
  for (int status : {0, 7}) {
    Model.UserStatus = status;
    RenderScreen(UI_LOADING);
    EXPECT_EQ(Line(1), u"  SKYPE is Not  ");
    EXPECT_EQ(Line(2), u"    Connected   ");
    EXPECT_EQ(Line(3), u"CHECK connection");
    EXPECT_TRUE(HasIcon(ICON_OFFLINE, 0, 0));
  }
}

TEST_F(ScreenTest, DisconnectedScreen) {
  RenderScreen(UI_DISCONNECTED);
  EXPECT_EQ(Line(1), u"SKYPE Disconncte");
  EXPECT_EQ(Line(2), Pad16(u"  17/12/26 Thur"));
  EXPECT_EQ(Line(3), Pad16(u""));
  EXPECT_TRUE(HasIcon(ICON_SKYPE, 0, 0));

  MissedUnseen(1);
  RenderScreen(UI_DISCONNECTED);
  EXPECT_EQ(Line(2), u"     1 Missed Ca");
}

TEST_F(ScreenTest, DisconnectedScreenShowsTheBridgesProblemBelowTheDate) {
  const struct {
    SipWord word;
    const char16_t* line3;
  } cases[] = {
      {SipWord::Refused, u"WRONG PASSWORD"},    {SipWord::NoAnswer, u"NO REGISTRAR"},
      {SipWord::RegFailed, u"REGISTER FAILED"}, {SipWord::NoBaresip, u"NO BARESIP"},
      {SipWord::NoStart, u"BARESIP NO START"},  {SipWord::PortBusy, u"PORT IS BUSY"},
      {SipWord::NoSound, u"NO SOUND DEVICE"},   {SipWord::Cert, u"BAD CERTIFICATE"},
      // No problem in force: the screen as it always is.
      {SipWord::Starting, u""},                 {SipWord::Registering, u""},
      {SipWord::Registered, u""},               {SipWord::Ready, u""},
      {SipWord::None, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SipWordName(c.word));
    Sip.Seen = 1;
    Sip.Word = c.word;
    RenderScreen(UI_DISCONNECTED);
    EXPECT_EQ(Line(1), u"SKYPE Disconncte");
    EXPECT_EQ(Line(2), Pad16(u"  17/12/26 Thur"));
    EXPECT_EQ(Line(3), Pad16(c.line3));
    EXPECT_TRUE(HasIcon(ICON_SKYPE, 0, 0));
  }
  // A state stored but never received (a real Skype): nothing shown.
  Sip.Seen = 0;
  // Sip.Seen gates the word: with 0 even a problem stays hidden.
  Sip.Word = SipWord::Refused;
  RenderScreen(UI_DISCONNECTED);
  EXPECT_EQ(Line(3), Pad16(u""));
  // The loading screen's not-online form (after a start, before the peer
  // is online) says what to check in the bridge's words, else as always.
  Sip.Seen = 1;
  Model.UserStatus = STATUS_OFFLINE;
  for (const auto& c : cases) {
    SCOPED_TRACE(SipWordName(c.word));
    Sip.Word = c.word;
    RenderScreen(UI_LOADING);
    EXPECT_EQ(Line(1), u"  SKYPE is Not  ");
    // An empty line3 marks a word that is no problem, for which the usual hint stays in place.
    EXPECT_EQ(Line(3), *c.line3 ? Pad16(c.line3) : std::u16string(u"CHECK connection"));
  }
}

TEST_F(ScreenTest, MutedMicrophoneIconOnEveryScreen) {
  FiveContacts();
  TextCopy(Model.CallPartnerName[0], u"Alice");
  const int states[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 25, 30, 31};
  for (int state : states) {
    SCOPED_TRACE(state);
    App.MicOn = 0;
    RenderScreen(static_cast<UiStateValue>(state));
    // The icon spans columns 64 to 79, which overlaps the clock only in its leading blank cell;
    // the digits start at 80.
    EXPECT_TRUE(HasIcon(ICON_MIC_MUTED, 0, 64));
    App.MicOn = 1;
    RenderScreen(static_cast<UiStateValue>(state));
    EXPECT_FALSE(HasIcon(ICON_MIC_MUTED, 0, 64));
  }
}

TEST_F(ScreenTest, StatusLabels) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"USERSTATUS ONLINE", u"User Status"},
      {u"ONLINE", u"OnLine"},
      {u"OFFLINE", u"OffLine"},
      {u"SKYPEME", u"SKYPE ME"},
      {u"AWAY", u"Away"},
      {u"NA", u"NA"},
      {u"DND", u"Do Not Distrub"},
      {u"INVISIBLE", u"Invisible"},
      {u"LOGGEDOUT", u"LoggedOut"},
      {u"CONTACTS FOCUSED alice", u"Talking"},
      {u"INVALID    PSTN Number", u"Invalid Num"},
      {u"CANNOT CALLEMERGENT NO", u"Can Not Call Emergent No"},
      {u"INTERNAL   ERROR", u"INTERNAL ERROR"},
      {u"CANNOT HOLD", u"CAN NOT HOLD"},
      {u"CANNOT RESUME", u"RESUME FAILED"},
      {u"CALL NOT ACTIVE", u"ACTIVE FAILED"},
      {u"PARTNER_HANDLE", u"PARTNED HOLD"},
      {u"STATUS", u"STATUS"},
      {u"CONF_ID", u"CONFIG ID"},
      {u"RINGING", u"RINGING"},
      {u"INPROGRESS", u"IN PROGRESS..."},
      {u"EARLYMEDIA", u"IN PROGRESS..."},
      {u"REFUSED", u"REFUSED"},
      {u"MISSED", u"MISSED"},
      {u"FINISHED", u"FINISHED"},
      {u"CANCELLED", u"FINISHED"},
      {u"FAILED", u"FINISHED"},
      {u"BUSY", u"BUSY"},
      {u"LOCALHOLD", u"ONHOLD"},
      {u"REMOTEHOLD", u" HELD BY OTHER"},
      {u"ONHOLD", u"ONHOLD"},
      {u"ROUTING", u"ROUTING..."},
      {u"NATIVE", u"NA"},           // prefix comparison
      {u"INVALID PSTN", u"keep"},   // the stored error text has its spaces
      {u"UNKNOWN", u"keep"},
      {u"", u"keep"},
  };
  for (auto [word, label] : cases) {
    // The preset text shows whether the buffer was written: a word without a label must leave
    // "keep" untouched, not empty it.
    char16_t dst[32] = u"keep";
    StatusLabel(word, dst, 32);
    EXPECT_EQ(std::u16string(dst), label) << Utf16ToUtf8(word);
  }
}

TEST_F(ScreenTest, StatusLabelUsesTheLanguage) {
  App.LanguageIndex = 2;
  char16_t dst[32] = u"";
  StatusLabel(u"RINGING", dst, 32);
  EXPECT_EQ(std::u16string(dst), p.strings.Load(10328));
  // Guards against a string table that holds the English word under the translated id, in which
  // case the check above would prove nothing.
  EXPECT_NE(std::u16string(dst), u"RINGING");
  EXPECT_EQ(LoadText(10128), p.strings.Load(10328));
  App.LanguageIndex = 6;
  EXPECT_EQ(LoadText(10146), p.strings.Load(10746));
}

TEST_F(ScreenTest, MissingStringGivesEmptyText) {
  p.strings.overrides[10104] = u"";
  RenderScreen(UI_IDLE);
  EXPECT_EQ(Line(1), Pad16(u""));
}

TEST_F(ScreenTest, MarqueeMeasuresCells) {
  struct Case {
    const char16_t* text;
    bool scrolls;
  };
  const Case cases[] = {
      {u"ABCDEFGHIJKLMN", false},                                          // 14 cells
      {u"ABCDEFGHIJKLMNO", true},                                          // 15
      {u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06", false},              // 7 wide = 14
      {u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06A", true},              // 15
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    // State 0 differs from the 3 passed next, so each case starts over as on a newly opened
    // screen.
    Ui.MarqueeState = 0;
    UpdateMarquee(3, c.text);  // new state: offset 0, delay 3
    EXPECT_EQ(Ui.MarqueeDelay, 3);
    // Clearing the delay skips the three-second wait, so the next call is the first that may move
    // the text.
    Ui.MarqueeDelay = 0;
    Ui.MarqueeTick = 0;
    UpdateMarquee(3, c.text);
    EXPECT_EQ(Ui.MarqueeOffset, c.scrolls ? 2 : 0);
    EXPECT_EQ(Ui.MarqueeTick, c.scrolls ? 1 : 0);
    // A text that scrolls moves on by 2 and sets the tick to ask for another redraw. One that fits
    // in 14 cells stays at offset 0 and has its delay set to 3 again.
    EXPECT_EQ(Ui.MarqueeDelay, c.scrolls ? 0 : 3);
  }
}

TEST_F(ScreenTest, LongNameOnTheIncomingScreenWaitsThreeSecondsThenScrolls) {
  const std::u16string name = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
  TextCopy(Model.CallPartnerName[0], name.c_str());
  TextCopy(Model.CallStatusText[0], u"RINGING");
  // The UI loop's once-a-second work: count the delay down with a redraw,
  // and turn a marquee tick into a redraw.
  auto second = [] {
    bool redraw = false;
    // The delay is lowered before the redraw, so the rendering that sees it reach 0 already moves
    // the text.
    if (Ui.MarqueeDelay > 0) {
      --Ui.MarqueeDelay;
      redraw = true;
    }
    if (Ui.MarqueeTick) {
      // The tick is cleared before rendering because UpdateMarquee sets it again while the text is
      // still moving.
      Ui.MarqueeTick = 0;
      redraw = true;
    }
    if (redraw) RenderScreen(UI_INCOMING);
    return redraw;
  };
  RenderScreen(UI_INCOMING);
  std::vector<int> shownFrom = {Ui.MarqueeOffset};
  for (int t = 1; t <= 12; ++t) {
    ASSERT_TRUE(second()) << "every second redraws while the name is long";
    shownFrom.push_back(Ui.MarqueeOffset);
    // The offset counts characters. The line shows 16 of them from there, although the scrolling
    // stops by the 14-cell measure.
    EXPECT_EQ(Line(1), Pad16(name.substr(static_cast<std::size_t>(Ui.MarqueeOffset), 16))) << t;
  }
  // Still for 3 s, then 2 characters a second until the tail fits in 14
  // cells, then back to the start, still again.
  const std::vector<int> expected = {0, 0, 0, 2, 4, 6, 8, 10, 12, 14, 16, 0, 0};
  // Entry 0 is the first rendering. The delay falls to 2, 1 and 0, so the third second shows
  // offset 2. At 16 the 14 characters left of the 30 fit, the next second returns to 0, and the
  // one after that is the new wait.
  EXPECT_EQ(shownFrom, expected);
}

}  // namespace
}  // namespace tl::test
