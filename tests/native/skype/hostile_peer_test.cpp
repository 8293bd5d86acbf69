// A Skype that hangs, floods or is not Skype: the send that gets no answer,
// the attach answer from another program's window, and the bounds of the
// deferral queue that holds records arriving while StateLock is taken.
#include <functional>

#include "app/peer.h"
#include "tests/native/skype/skype_fixture.h"

namespace tl::test {
namespace {

class HostilePeerTest : public SkypeTest {};

TEST_F(HostilePeerTest, UnansweredSendDropsTheLinkAndDiscoversAgain) {
  Attach();
  platform.skype.answers = false;
  EXPECT_EQ(SendCommand(u"set call 17 DTMF 5"), 0);
  EXPECT_EQ(Api.SkypeWindow, 0u);
  ASSERT_EQ(platform.events.broadcasts.size(), 1u);
  EXPECT_EQ(platform.events.broadcasts[0].message, 0xC123u);
  EXPECT_EQ(platform.events.broadcasts[0].wParam, kApiWindow);
  EXPECT_TRUE(platform.trace.Contains("!!! Skype did not answer within 3000 ms; discover again\n"));
  // Dropped until Skype answers the discover: nothing more waits on it.
  EXPECT_EQ(SendCommand(u"get userstatus"), 0);
  EXPECT_EQ(Sent(), std::vector<std::string>{"set call 17 DTMF 5"});
  EXPECT_EQ(platform.events.broadcasts.size(), 1u);
  platform.skype.answers = true;
  HandleAttachAnswer(kSkypeWindow, ATTACH_SUCCESS, nullptr);
  EXPECT_EQ(SendCommand(u"get userstatus"), 1);
}

TEST_F(HostilePeerTest, ZeroFromSkypeItselfIsNotRediscovered) {
  Attach();
  platform.skype.result = 0;  // Skype took the message and refused the command
  EXPECT_EQ(SendCommand(u"focus"), 0);
  EXPECT_EQ(Api.SkypeWindow, 0u);
  EXPECT_TRUE(platform.events.broadcasts.empty());
}

TEST_F(HostilePeerTest, ConnectedCountsOnlyFromSkypesImage) {
  struct Case {
    const char16_t* image;
    bool taken;
  } cases[] = {
      {u"Skype.exe", true},
      {u"SKYPE.EXE", true},
      {u"skype.exe", true},
      {u"C:\\Program Files\\Skype\\Phone\\Skype.exe", true},
      {u"C:/Skype/sKyPe.ExE", true},
      {u"Skypo.exe", false},
      {u"NotSkype.exe", false},
      {u"Skype.exe.bak", false},
      {u"Skype.ex", false},
      {u"Skype", false},
      {u"C:\\Skype.exe\\evil.exe", false},
      {u"", false},  // the window or its process is gone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.image));
    ResetSkypeState();
    Api.ApiWindow = kApiWindow;
    platform.trace.text.clear();
    platform.skype.Take();
    platform.skype.images[0x777] = c.image;
    EXPECT_EQ(IsPeerImage(c.image), c.taken);
    EXPECT_EQ(HandleAttachAnswer(0x777, ATTACH_SUCCESS, nullptr), 1);
    EXPECT_EQ(Api.SkypeWindow, c.taken ? 0x777u : 0u);
    EXPECT_EQ(Sent(), c.taken ? std::vector<std::string>{"protocol 5"} : std::vector<std::string>{});
    EXPECT_EQ(platform.trace.Contains("!!! Attach answer from a window not of Skype.exe ignored\n"), !c.taken);
    // The impostor's lines are not read either.
    const char line[] = "USERSTATUS AWAY";
    StateGuard g(StateLock);
    EXPECT_EQ(HandleCopyData(0x777, line, sizeof line), c.taken ? 1 : 0);
  }
}

TEST_F(HostilePeerTest, AnImpostorDoesNotReplaceSkype) {
  Attach();
  platform.skype.images[0x666] = u"Impostor.exe";
  HandleAttachAnswer(0x666, ATTACH_SUCCESS, nullptr);
  EXPECT_EQ(Api.SkypeWindow, kSkypeWindow);
}

TEST_F(HostilePeerTest, NoAttachStatusCountsFromAnotherProgramsWindow) {
  // Attached to Skype, mid-call, with lists loaded: another program's
  // window sends each status. Nothing changes but a trace line: no reset
  // of the lists, no box, no broadcast, no command, the link as it was.
  for (std::intptr_t status : {0, 1, 2, 3, 0x8001, 4}) {
    SCOPED_TRACE(status);
    ResetSkypeState();
    Api.ApiWindow = kApiWindow;
    Api.DiscoverMessage = 0xC123;
    HandleAttachAnswer(kSkypeWindow, ATTACH_SUCCESS, nullptr);
    platform.skype.Take();
    platform.events.broadcasts.clear();
    platform.trace.text.clear();
    Ui.UiState = UI_TALK;
    App.ResetRequested = 0;
    platform.skype.images[0x666] = u"Impostor.exe";
    bool refused = false;
    EXPECT_EQ(HandleAttachAnswer(0x666, status, &refused), 1);
    EXPECT_FALSE(refused);
    EXPECT_EQ(Api.SkypeWindow, kSkypeWindow);
    EXPECT_EQ(Ui.UiState, UI_TALK);
    EXPECT_EQ(App.ResetRequested, 0);
    EXPECT_TRUE(platform.events.broadcasts.empty());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(platform.trace.text, "!!! Attach answer from a window not of Skype.exe ignored\n");
  }
}

// ---- the window of the last attach, after a failed send

TEST_F(HostilePeerTest, ASlowSkypeIsHeardAfterTheSendThatTimedOut) {
  HandleAttachAnswer(kSkypeWindow, ATTACH_SUCCESS, nullptr);
  platform.skype.answers = false;  // Skype is slow: the answer is pressed, the send times out
  EXPECT_EQ(SendCommand(u"set call 17 status inprogress"), 0);
  EXPECT_EQ(Api.SkypeWindow, 0u);
  // Skype catches up, carries the command out and says so: read, through
  // the receive path and the deferral queue alike. Commands still wait for
  // the attach that the discover brings.
  const char line[] = "MUTE ON";
  {
    StateGuard g(StateLock);
    EXPECT_EQ(HandleCopyData(kSkypeWindow, line, sizeof line), 1);
  }
  EXPECT_EQ(App.MicOn, 0);
  EXPECT_EQ(DeferCopyData(kSkypeWindow, line, sizeof line), 1);
  EXPECT_EQ(SendCommand(u"get userstatus"), 0);

  struct Case {
    const char* what;
    std::function<void(TestPlatform&)> change;
  } cases[] = {
      // The window is gone and its handle now names a window of another process.
      {"handle reused", [](TestPlatform& p) { p.skype.processIds[kSkypeWindow] = 9999; }},
      {"window gone", [](TestPlatform& p) { p.skype.processIds[kSkypeWindow] = 0; }},
      // Another Skype window attached: only that one is heard.
      {"another attach", [](TestPlatform&) { HandleAttachAnswer(0x777, ATTACH_SUCCESS, nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform.skype.processIds.clear();
    HandleAttachAnswer(kSkypeWindow, ATTACH_SUCCESS, nullptr);
    SendCommand(u"focus");  // times out again
    ASSERT_EQ(Api.SkypeWindow, 0u);
    c.change(platform);
    StateGuard g(StateLock);
    App.MicOn = 1;
    EXPECT_EQ(HandleCopyData(kSkypeWindow, line, sizeof line), 0);
    EXPECT_EQ(DeferCopyData(kSkypeWindow, line, sizeof line), 0);
    EXPECT_EQ(App.MicOn, 1);
  }
  // The window that attached last is heard.
  StateGuard g(StateLock);
  EXPECT_EQ(HandleCopyData(0x777, line, sizeof line), 1);
}

// ---- the deferral queue

std::intptr_t Defer(const std::string& text) {
  return DeferCopyData(kSkypeWindow, text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
}

TEST_F(HostilePeerTest, DeferredRecordsAreParsedInOrderOnce) {
  Attach();
  EXPECT_EQ(DeferCopyData(0x999, "USERSTATUS DND", 15), 0);  // not from Skype
  EXPECT_EQ(Defer("USERSTATUS AWAY"), 1);
  EXPECT_EQ(Defer("CONNSTATUS ONLINE"), 1);
  EXPECT_EQ(Defer("USERSTATUS NA"), 1);
  EXPECT_EQ(Deferral.records.size(), 3u);
  EXPECT_TRUE(BeginDeferral());
  EXPECT_FALSE(BeginDeferral());  // an inner call leaves its record to the outer one
  {
    StateGuard g(StateLock);
    EXPECT_EQ(DrainDeferred(), 3u);
  }
  EXPECT_FALSE(Deferral.active);
  EXPECT_EQ(Deferral.bytes, 0u);
  EXPECT_EQ(Model.UserStatus, STATUS_NA);
  EXPECT_EQ(Model.SkypeOnline, 1);
  auto first = platform.trace.text.find("RECEIVE: \tUSERSTATUS AWAY\n");
  auto second = platform.trace.text.find("RECEIVE: \tCONNSTATUS ONLINE\n");
  auto third = platform.trace.text.find("RECEIVE: \tUSERSTATUS NA\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
}

TEST_F(HostilePeerTest, DeferralQueueIsBoundedInRecordsAndBytes) {
  Attach();
  struct Case {
    std::size_t size;  // bytes of each record's text
    std::size_t fits;  // how many records the queue takes
  } cases[] = {
      {20, kDeferredRecords},                           // short lines: the record bound
      {9999, kDeferredBytes / 10000},                   // the longest record: the byte bound
      {20000, kDeferredBytes / kReceiveBytes},          // longer than the receive buffer: cut first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ResetState(Deferral);
    platform.trace.text.clear();
    std::string text = "USER x FULLNAME " + std::string(c.size - 16, 'n');
    for (std::size_t i = 0; i < c.fits; ++i) ASSERT_EQ(Defer(text), 1) << i;
    EXPECT_LE(Deferral.bytes, kDeferredBytes);
    EXPECT_EQ(Defer(text), 0);
    EXPECT_EQ(Defer("USERSTATUS AWAY"), c.size == 20 ? 0 : 1);  // a short one still fits the bytes
    EXPECT_EQ(Deferral.dropped, c.size == 20 ? 2u : 1u);
    EXPECT_TRUE(platform.trace.Contains("RECEIVE-DROPPED: ("));
    EXPECT_LE(Deferral.records.size(), kDeferredRecords);
    EXPECT_LE(Deferral.bytes, kDeferredBytes);
    // Parsed, the queue takes records again.
    BeginDeferral();
    {
      StateGuard g(StateLock);
      DrainDeferred();
    }
    EXPECT_EQ(Defer("USERSTATUS AWAY"), 1);
  }
}

// The byte bound holds records up to exactly kDeferredBytes: the record that
// fills it is taken, the byte past it is not.
TEST_F(HostilePeerTest, DeferralQueueTakesRecordsUpToExactlyItsByteBound) {
  Attach();
  constexpr std::size_t kRecord = 4096;  // bytes, zero byte included
  static_assert(kDeferredBytes % kRecord == 0 && kDeferredBytes / kRecord < kDeferredRecords,
                "the byte bound, not the record bound, is reached");
  struct Case {
    const char* what;
    std::size_t lastBytes;  // bytes of the record that comes last, zero byte included
    std::intptr_t taken;
  } cases[] = {
      {"the record that fills the bound exactly", 1, 1},
      {"one byte past the bound", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetState(Deferral);
    const std::string filler = "USER x FULLNAME " + std::string(kRecord - 17, 'n');
    for (std::size_t i = 0; i + 1 < kDeferredBytes / kRecord; ++i) ASSERT_EQ(Defer(filler), 1) << i;
    ASSERT_EQ(Defer(filler.substr(0, kRecord - 2)), 1) << "the bound less one byte";
    ASSERT_EQ(Deferral.bytes, kDeferredBytes - 1);
    EXPECT_EQ(Defer(std::string(c.lastBytes - 1, 'x')), c.taken);
    EXPECT_EQ(Deferral.bytes, kDeferredBytes - 1 + (c.taken ? c.lastBytes : 0));
    EXPECT_EQ(Deferral.dropped, c.taken ? 0u : 1u);
  }
}

TEST_F(HostilePeerTest, RecordLengthStopsAtZeroByteRecordEndAndReceiveBuffer) {
  struct Case {
    std::string bytes;
    std::uint32_t cbData;
    std::size_t length;
  } cases[] = {
      {std::string("ping\0junk", 9), 9, 5},  // up to and with the zero byte
      {"ping", 4, 4},                        // no zero byte: the record, no further
      {"ping", 2, 2},                        // cbData smaller than the text
      {std::string(12000, 'a'), 12000, kReceiveBytes},
      {"", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordLength(c.bytes.data(), c.cbData), c.length) << c.bytes.size();
  EXPECT_EQ(RecordLength(nullptr, 50), 0u);
}

}  // namespace
}  // namespace tl::test
