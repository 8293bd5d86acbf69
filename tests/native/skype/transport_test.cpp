// The transport rules: sending, the attach answer, and the copy-data receive
// path with its limits.
#include "tests/native/skype/skype_fixture.h"

namespace tl::test {
namespace {

// Drives the transport in both directions against the fixture's fake platform, with no real Skype
// window. HandleAttachAnswer sets or keeps Api.SkypeWindow, and that one handle gates the rest:
// SendCommand needs it to send, and HandleCopyData accepts data from that window alone. Tests of a
// live link therefore call Attach or HandleAttachAnswer first. Outgoing text is checked as the
// UTF-8 that the fake recorded, incoming text by its trace line and its effect on App and Model.
// Sent() empties the record as it reads, so a second call shows just the later commands.
class TransportTest : public SkypeTest {};

// A contact's display-name reply in Chinese and Japanese, as Skype sends it.
const std::string kChinese = "\xE5\xBC\xA0\xE4\xBC\x9F";           // 张伟
const std::string kJapanese = "\xE5\xB1\xB1\xE7\x94\xB0\xE3\x81\x95\xE3\x82\x93";  // 山田さん

TEST_F(TransportTest, SendBeforeAttachIsDroppedSilently) {
  // The link is checked before tracing, so a command without a link leaves no SENDMESSAGE line
  // either.
  EXPECT_EQ(SendCommand(u"get userstatus"), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(platform.trace.text, "");
}

TEST_F(TransportTest, SendTracesAndReturnsSkypesResult) {
  Attach();
  platform.skype.result = 7;
  EXPECT_EQ(SendCommand(u"get connstatus"), 7);
  EXPECT_EQ(Sent(), std::vector<std::string>{"get connstatus"});
  EXPECT_TRUE(platform.trace.Contains("SENDMESSAGE: get connstatus\n"));
}

TEST_F(TransportTest, EmptyCommandIsTracedNotSent) {
  Attach();
  // An empty command on a live link counts as success: it returns 1 although nothing reaches
  // Skype.
  EXPECT_EQ(SendCommand(u""), 1);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(platform.trace.Contains("SENDMESSAGE: \n"));
}

TEST_F(TransportTest, RecordCarriesTextAndZeroByte) {
  Attach();
  std::vector<std::uint32_t> sizes;
  std::vector<std::string> raw;
  // Stands in for the fixture's fake to expose the raw byte count and both window handles, which
  // the recorded text does not show.
  struct Wire : ISkypeWire {
    std::vector<std::uint32_t>* sizes;
    std::vector<std::string>* raw;
    WindowHandle to = 0, from = 0;
    std::u16string WindowImageName(WindowHandle) override { return u"Skype.exe"; }
    std::intptr_t SendCopyData(WindowHandle s, WindowHandle a, const void* d, std::uint32_t n, bool*) override {
      to = s, from = a;
      sizes->push_back(n);
      // Copies exactly n bytes, so a zero inside the record is kept and the data need not outlive
      // the call.
      raw->emplace_back(static_cast<const char*>(d), n);
      return 1;
    }
  } wire;
  wire.sizes = &sizes;
  wire.raw = &raw;
  Sys.skype = &wire;
  SendCommand(u"focus");
  EXPECT_EQ(wire.to, kSkypeWindow);
  EXPECT_EQ(wire.from, kApiWindow);
  ASSERT_EQ(sizes.size(), 1u);
  // Five letters plus the terminating zero make 6.
  EXPECT_EQ(sizes[0], 6u);
  EXPECT_EQ(raw[0], std::string("focus\0", 6));
  // wire is a local of this test, so the pointer has to go back before it is destroyed.
  Sys.skype = &platform.skype;
}

TEST_F(TransportTest, FailedSendDropsTheLinkUntilNextAttach) {
  Attach();
  platform.skype.result = 0;
  EXPECT_EQ(SendCommand(u"focus"), 0);
  // A result of 0 from Skype clears the handle, which makes the next command take the not-attached
  // path even though the fake would accept it again.
  EXPECT_EQ(Api.SkypeWindow, 0u);
  platform.skype.result = 1;
  EXPECT_EQ(SendCommand(u"get userstatus"), 0);
  EXPECT_EQ(Sent(), std::vector<std::string>{"focus"});
  HandleAttachAnswer(kSkypeWindow, ATTACH_SUCCESS, nullptr);
  EXPECT_EQ(SendCommand(u"get userstatus"), 1);
  // A new attach sends the protocol line before any command; the one refused in between was not
  // queued.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"protocol 5", "get userstatus"}));
}

TEST_F(TransportTest, NonAsciiCommandLeavesAsUtf8) {
  Attach();
  std::u16string text = u"message bob " + Utf8ToUtf16(kChinese + " " + kJapanese) + u" \U0001F600";
  SendCommand(text.c_str());
  EXPECT_EQ(Sent(), std::vector<std::string>{"message bob " + kChinese + " " + kJapanese + " \xF0\x9F\x98\x80"});
}

TEST_F(TransportTest, OverlongCommandIsCutAtACharacterBoundary) {
  Attach();
  // 998 ASCII bytes then a three-byte character: only 999 bytes fit.
  std::u16string text = std::u16string(998, u'a') + u"\u5F20xyz";
  // 998 + 3 = 1001 bytes exceeds 999, so the whole character goes, and xyz with it: the cut keeps
  // a prefix and does not fill the spare byte with later text.
  SendCommand(text.c_str());
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::string(998, 'a'));
  // A long ASCII command keeps its first 999 bytes.
  std::u16string ascii(1500, u'b');
  SendCommand(ascii.c_str());
  EXPECT_EQ(Sent()[0], std::string(999, 'b'));
}

TEST_F(TransportTest, UnpairedSurrogateBecomesReplacementCharacter) {
  Attach();
  // 0xD800 is followed by a letter instead of a low half, and 0xDC00 has no high half before it;
  // each becomes one U+FFFD, and the letters around them survive.
  char16_t text[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  SendCommand(text);
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xBD
  // escape.
  EXPECT_EQ(Sent()[0], "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST_F(TransportTest, AttachStatuses) {
  struct Case {
    std::intptr_t status;
    const char* trace;
    bool attached, refused, broadcast;
    std::vector<std::string> sent;
  } cases[] = {
      {0, "!!! Connected; to terminate issue #disconnect\nSENDMESSAGE: protocol 5\n", true, false, false,
       {"protocol 5"}},
      {1, "!!! Pending authorization\n", false, false, false, {}},
      {2, "", false, true, false, {}},
      {3, "!!! Skype API not available\n", false, false, false, {}},
      {0x8001, "!!! Try connect now (API available); issue #connect\n", false, false, true, {}},
      {4, "", false, false, false, {}},
      {-1, "", false, false, false, {}},
      {0x8002, "", false, false, false, {}},
  };
  for (const auto& c : cases) {
    TestPlatform fresh;
    Api.ApiWindow = kApiWindow;
    Api.DiscoverMessage = 0xC123;
    Ui.UiState = 5;
    App.ResetRequested = 0;
    // Starts as the opposite of the expected value, so the handler must write it in both
    // directions: true to false for status 0, false to true for status 2.
    bool refused = !c.refused;
    // The message counts as handled for every status in the table, the unknown ones included.
    EXPECT_EQ(HandleAttachAnswer(kSkypeWindow, c.status, &refused), 1);
    EXPECT_EQ(fresh.trace.text, c.trace) << c.status;
    EXPECT_EQ(Api.SkypeWindow != 0, c.attached) << c.status;
    EXPECT_EQ(refused, c.refused) << c.status;
    EXPECT_EQ(fresh.skype.Take(), c.sent) << c.status;
    if (c.broadcast) {
      ASSERT_EQ(fresh.events.broadcasts.size(), 1u);
      EXPECT_EQ(fresh.events.broadcasts[0].message, 0xC123u);
      EXPECT_EQ(fresh.events.broadcasts[0].wParam, kApiWindow);
      EXPECT_EQ(fresh.events.broadcasts[0].lParam, 5);
      EXPECT_EQ(Ui.UiState, UI_IDLE);
      EXPECT_EQ(App.ResetRequested, 1);
    } else {
      EXPECT_TRUE(fresh.events.broadcasts.empty()) << c.status;
      EXPECT_EQ(Ui.UiState, 5) << c.status;
      EXPECT_EQ(App.ResetRequested, 0) << c.status;
    }
  }
}

TEST_F(TransportTest, StatusesOtherThanConnectedKeepTheLink) {
  Attach();
  for (std::intptr_t s : {1, 2, 3, 0x8001, 99}) {
    // The sender is a different window on purpose: just a connected answer may replace the handle.
    // Status 2 with nullptr also shows that the refused output is optional.
    HandleAttachAnswer(0x777, s, nullptr);
    EXPECT_EQ(Api.SkypeWindow, kSkypeWindow) << s;
  }
}

TEST_F(TransportTest, SecondConnectedReplacesHandleAndSendsProtocolAgain) {
  HandleAttachAnswer(0x111, 0, nullptr);
  HandleAttachAnswer(0x222, 0, nullptr);
  EXPECT_EQ(Api.SkypeWindow, 0x222u);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"protocol 5", "protocol 5"}));
}

TEST_F(TransportTest, BroadcastDiscoverCarriesApiWindowAndCode) {
  BroadcastDiscover(0);
  ASSERT_EQ(platform.events.broadcasts.size(), 1u);
  EXPECT_EQ(platform.events.broadcasts[0].message, 0xC123u);
  EXPECT_EQ(platform.events.broadcasts[0].wParam, kApiWindow);
  EXPECT_EQ(platform.events.broadcasts[0].lParam, 0);
}

TEST_F(TransportTest, CopyDataFromElsewhereOrBeforeAttachIsIgnored) {
  const char text[] = "MUTE ON";
  // The handle is 0 while detached, so comparing sender and handle alone would let window 0
  // through.
  EXPECT_EQ(HandleCopyData(0, text, sizeof text), 0);  // not attached, even from window 0
  Attach();
  EXPECT_EQ(HandleCopyData(0x999, text, sizeof text), 0);
  EXPECT_EQ(App.MicOn, 1);
  // The sender is checked before the line is traced or parsed.
  EXPECT_EQ(platform.trace.text, "");
  EXPECT_EQ(HandleCopyData(kSkypeWindow, text, sizeof text), 1);
  EXPECT_EQ(App.MicOn, 0);
  EXPECT_TRUE(platform.trace.Contains("RECEIVE: \tMUTE ON\n"));
}

TEST_F(TransportTest, NonAsciiReplyReachesParserAsUtf16) {
  Attach();
  LoadContacts({u"zhang", u"yamada"});
  Model.ContactsReady = 1;
  EXPECT_EQ(Receive("USER zhang DISPLAYNAME " + kChinese), 1);
  EXPECT_EQ(Receive("USER yamada DISPLAYNAME " + kJapanese), 1);
  // Sorted by code unit value after the Latin-folded compare: 山 (U+5C71) before 张 (U+5F20).
  EXPECT_EQ(std::u16string(Model.ContactName[0]), u"山田さん");
  EXPECT_EQ(std::u16string(Model.ContactName[1]), u"张伟");
  // zhang was loaded first and ends up second, so the sort must move handle and name together.
  EXPECT_EQ(std::u16string(Model.ContactHandle[1]), u"zhang");
  // And back out unchanged.
  SendCommand((u"message zhang " + std::u16string(Model.ContactName[1])).c_str());
  EXPECT_EQ(Sent().back(), "message zhang " + kChinese);
}

// The record is cut at its first zero byte, and never read past cbData.
TEST_F(TransportTest, CopyDataEdgeCases) {
  struct Case {
    const char* name;
    std::string bytes;     // what lpData holds (the test adds guard bytes after it)
    std::uint32_t cbData;  // what the record claims
    std::string line;      // what must reach the parser (as UTF-8)
    std::string trace;     // the RECEIVE trace line
  } cases[] = {
      {"exact", std::string("MUTE OFF\0", 9), 9, "MUTE OFF", "RECEIVE: \tMUTE OFF\n"},
      {"cbData larger than the text", std::string("MUTE ON\0GARBAGE\0", 16), 16, "MUTE ON",
       "RECEIVE: \tMUTE ON\n"},
      {"no terminator within cbData", "MUTE ONXXXX", 7, "MUTE ON", "RECEIVE: \tMUTE ON\n"},
      {"cbData short of the text", std::string("MUTE OFF\0", 9), 6, "MUTE O", "RECEIVE: \tMUTE O\n"},
      {"empty", std::string("\0", 1), 1, "", "RECEIVE: \t\n"},
      {"zero cbData", "MUTE ON", 0, "", "RECEIVE: \t\n"},
  };
  for (const auto& c : cases) {
    TestPlatform fresh;
    Attach();
    // Copy into a buffer with a poison tail so reading past cbData would show.
    std::vector<char> buffer(c.bytes.begin(), c.bytes.end());
    // The tail is printable and then terminated, so an overrun would lengthen the line visibly
    // instead of running on through memory.
    buffer.insert(buffer.end(), {'N', 'X', '\0'});
    // 7 is neither of the values a MUTE line sets, so it shows that an empty line changed nothing.
    App.MicOn = 7;
    EXPECT_EQ(HandleCopyData(kSkypeWindow, buffer.data(), c.cbData), 1) << c.name;
    EXPECT_EQ(fresh.trace.text, c.trace) << c.name;
    // ON gives 0; OFF and the truncated "MUTE O" give 1; the two empty lines leave 7.
    std::uint8_t expected = c.line == "MUTE ON" ? 0 : c.line == "MUTE OFF" || c.line == "MUTE O" ? 1 : 7;
    EXPECT_EQ(App.MicOn, expected) << c.name;
  }
}

TEST_F(TransportTest, NullRecordDataIsAnEmptyLine) {
  Attach();
  // A null pointer overrides the claimed 50 bytes, and the line is still traced and reported as
  // handled.
  EXPECT_EQ(HandleCopyData(kSkypeWindow, nullptr, 50), 1);
  EXPECT_TRUE(platform.trace.Contains("RECEIVE: \t\n"));
}

TEST_F(TransportTest, InvalidUtf8BecomesReplacementCharacters) {
  Attach();
  LoadContacts({u"bob"});
  // The unfinished sequence E5 BC yields one replacement character, not two, and the C that
  // interrupts it is kept.
  Receive("USER bob DISPLAYNAME A\xFF" "B\xE5\xBC" "C");
  EXPECT_EQ(std::u16string(Model.ContactName[0]), u"A\uFFFDB\uFFFDC");
}

TEST_F(TransportTest, OverlongRecordsAreCutToTheBuffers) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t units;     // decoded length
    char16_t lastUnit;     // what the line ends with
  };
  std::string han;       // 3,333 three-byte characters after one ASCII byte: 10,000 bytes
  for (int i = 0; i < 3333; ++i) han += "\xE5\xBC\xA0";
  std::string emoji;     // 2,499 four-byte characters
  // With "aa" in front this is 2 + 9,996 = 9,998 bytes, inside the byte limit, but 2 + 4,998 =
  // 5,000 units, so just the unit limit applies and 2,498 whole pairs remain.
  for (int i = 0; i < 2499; ++i) emoji += "\xF0\x9F\x98\x80";
  Case cases[] = {
      // 12,000 ASCII bytes: 9,999 copied, 4,999 units kept.
      {"ascii", std::string(12000, 'a'), 4999, u'a'},
      // The 9,999-byte cut would split the last character: it backs off to 9,997
      // bytes and no replacement character appears.
      {"three-byte straddling the byte cut", "a" + han, 3333, u'\u5F20'},
      // 5,000 units would end in the high half of a pair: it is dropped.
      {"pair straddling the unit cut", "aa" + emoji, 4998, u'\xDE00'},
      {"fits exactly", std::string(4999, 'z'), 4999, u'z'},
  };
  for (const auto& c : cases) {
    char16_t line[kReceiveUnits];
    // The size includes the terminating zero, as in a real record, while the returned length
    // leaves it out.
    std::size_t n = DecodeCopyData(c.text.c_str(), static_cast<std::uint32_t>(c.text.size() + 1), line);
    EXPECT_EQ(n, c.units) << c.name;
    EXPECT_EQ(line[n], 0) << c.name;
    // Stops here on an empty result, since n - 1 would wrap around below.
    ASSERT_GT(n, 0u);
    EXPECT_EQ(line[n - 1], c.lastUnit) << c.name;
    for (std::size_t i = 0; i < n; ++i) ASSERT_NE(line[i], 0xFFFD) << c.name << " at " << i;
  }
}

TEST_F(TransportTest, OverlongFieldsReachTheModelCut) {
  Attach();
  LoadContacts({u"bob"});
  Receive("USER bob DISPLAYNAME " + std::string(12000, 'n'));
  // Two cuts apply in turn: the receive buffers shorten the record, then the name field keeps 63
  // units and its terminator.
  EXPECT_EQ(std::u16string(Model.ContactName[0]), std::u16string(63, u'n'));
  std::string wide;
  for (int i = 0; i < 3400; ++i) wide += "\xE5\xBC\xA0";
  Receive("USER bob DISPLAYNAME " + wide);
  // The field limit counts UTF-16 units, not bytes: 63 of these characters fit although they take
  // 189 bytes in UTF-8.
  EXPECT_EQ(std::u16string(Model.ContactName[0]), std::u16string(63, u'\u5F20'));
}

}  // namespace
}  // namespace tl::test
