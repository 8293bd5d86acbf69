// Output report layouts, the image transfer with its checksum, and the
// command slots with their acknowledgements.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "core/text.h"
#include "handset/protocol.h"
#include "skype/skype_state.h"
#include "tests/native/doubles.h"
#include "ui/ui_state.h"

namespace tl::test {
namespace {

using Bytes = std::vector<unsigned char>;

// Copies the 16 recorded bytes into a vector, so gtest compares the whole report by value and
// prints it when it differs.
Bytes ReportBytes(const RecordingHandsetLibrary::Report& r) { return Bytes(r.bytes, r.bytes + 16); }

// A report: 189, opcode, then the given parameters, zero-filled to 16 bytes.
Bytes Report(std::initializer_list<unsigned char> head) {
  // The resize pads a short head with zeros and would also cut one longer than 16 bytes. Because
  // the padding takes part in each comparison, stray bytes behind the parameters fail a test too.
  Bytes b(head);
  b.resize(16, 0);
  return b;
}

class ProtocolTest : public ::testing::Test {
 protected:
  TestPlatform p;
  // Hands over the reports recorded since the last call and empties the recorder. A second call in
  // a row returns nothing, so a test that checks several reports keeps the result in a variable
  // first.
  std::vector<Bytes> Take() {
    std::vector<Bytes> out;
    for (auto& r : p.handset.reports) out.push_back(ReportBytes(r));
    p.handset.reports.clear();
    return out;
  }
};

// keyPressRing matters to the key tone on rows alone: there 1 gives parameter 1 (buzzer), 0 gives
// 2 (speaker) and 2 gives 0 (none). The other rows just set it to 1.
struct KindCase {
  const char* name;
  HandsetCommandKind kind;
  int keyPressRing;
  Bytes expected;
};

TEST_F(ProtocolTest, EachCommandKindHasItsByteLayout) {
  // Only the lowest byte of each of these three fields travels: 0x12345678 gives 0x78, 0x0ABC
  // gives 0xBC and 0x0DEF gives 0xEF. The three bytes differ, so a swapped field or a wrong byte
  // shows up in the buzzer on row.
  Handset.Buzz_Time = 0x12345678;
  Handset.Buzz_Freq = 0x0ABC;
  Handset.Buzz_Freq1 = 0x0DEF;
  const KindCase cases[] = {
      {"key tone on, buzzer", CMD_KEY_TONE_ON, 1, Report({0xBD, 1, 1, 1})},
      {"key tone on, speaker", CMD_KEY_TONE_ON, 0, Report({0xBD, 1, 1, 2})},
      {"key tone on, none", CMD_KEY_TONE_ON, 2, Report({0xBD, 1, 1, 0})},
      {"key tone off", CMD_KEY_TONE_OFF, 1, Report({0xBD, 1, 0})},
      {"backlight on", CMD_BACKLIGHT_ON, 1, Report({0xBD, 2, 1})},
      {"backlight off", CMD_BACKLIGHT_OFF, 1, Report({0xBD, 2, 0})},
      {"buzzer on", CMD_BUZZER_ON, 1, Report({0xBD, 3, 1, 0x78, 0xBC, 0xEF})},
      {"buzzer off", CMD_BUZZER_OFF, 1, Report({0xBD, 3, 0})},
      {"mute off", CMD_MUTE_OFF, 1, Report({0xBD, 4, 0})},
      {"mute on", CMD_MUTE_ON, 1, Report({0xBD, 4, 1})},
      {"speaker on", CMD_SPEAKER_ON, 1, Report({0xBD, 7, 1})},
      {"speaker off", CMD_SPEAKER_OFF, 1, Report({0xBD, 7, 0})},
      {"start", CMD_SEND_START, 1, Report({0xBD, 8})},
      {"stop", CMD_SEND_STOP, 1, Report({0xBD, 10})},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    Handset.KeyPress_Ring = c.keyPressRing;
    // Raised again for each row, so the 0 checked below must come from this row's command and not
    // from an earlier one.
    Ui.RenderBusy = 1;
    SendHandsetCommand(c.kind);
    auto reports = Take();
    // An ASSERT, because reports[0] below must not be read from an empty vector.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], c.expected);
    EXPECT_EQ(Ui.RenderBusy, 0) << "every command clears RenderBusy";
  }
}

TEST_F(ProtocolTest, ImageHeaderCarriesLengthMinusOneAndParameters) {
  // The length goes out as length minus one, low byte first: 1024 - 1 = 0x03FF becomes FF 03, and
  // 512 - 1 = 0x01FF becomes FF 01. The two parameters stand before it, in bytes 2 and 3.
  SendHandsetCommand(CMD_IMAGE_BEGIN, 1024, 0, 0);
  SendHandsetCommand(CMD_IMAGE_BEGIN, 512, 5, 7);
  auto reports = Take();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], Report({0xBD, 0x06, 0x00, 0x00, 0xFF, 0x03}));
  EXPECT_EQ(reports[1], Report({0xBD, 0x06, 5, 7, 0xFF, 0x01}));
}

// level is App.ContrastLevel before the command, a the argument that only CMD_CONTRAST_SET rows
// vary, sent the value in the report and levelAfter what App.ContrastLevel holds afterwards.
struct ContrastCase {
  const char* name;
  int level;
  HandsetCommandKind kind;
  int a;
  unsigned char sent;
  int levelAfter;
};

TEST_F(ProtocolTest, ContrastCommandsClampToEightToFiftySix) {
  // Up and down store the level they send; set sends its clamped argument and leaves
  // App.ContrastLevel alone. So up from 40 sends and stores 41, while set with 70 sends 56 and the
  // level stays 70.
  const ContrastCase cases[] = {
      {"up at the top", 56, CMD_CONTRAST_UP, 0, 56, 56},
      {"up", 40, CMD_CONTRAST_UP, 0, 41, 41},
      {"down at the bottom", 8, CMD_CONTRAST_DOWN, 0, 8, 8},
      {"down", 40, CMD_CONTRAST_DOWN, 0, 39, 39},
      {"set above the range keeps the level", 70, CMD_CONTRAST_SET, 70, 56, 70},
      {"set below the range", 32, CMD_CONTRAST_SET, 3, 8, 32},
      {"set inside the range", 32, CMD_CONTRAST_SET, 30, 30, 32},
  };
  for (const ContrastCase& c : cases) {
    SCOPED_TRACE(c.name);
    App.ContrastLevel = c.level;
    SendHandsetCommand(c.kind, c.a);
    auto reports = Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], Report({0xBD, 5, c.sent}));
    EXPECT_EQ(App.ContrastLevel, c.levelAfter);
  }
}

TEST(ReportCrc16, KnownValues) {
  const unsigned char digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  Bytes zeros(1024, 0x00), ones(1024, 0xFF);
  EXPECT_EQ(ReportCrc16(digits, sizeof digits), 0x89F6);
  EXPECT_EQ(ReportCrc16(zeros.data(), zeros.size()), 0xB76F);
  EXPECT_EQ(ReportCrc16(ones.data(), ones.size()), 0x77EB);
  // No data at all gives 0xFFFF, which pins the value the checksum has before its first byte.
  EXPECT_EQ(ReportCrc16(digits, 0), 0xFFFF);
}

Bytes PatternImage() {
  Bytes image(kImageBytes);
  // i * 7 alone repeats every 256 bytes; adding i / 256 shifts each quarter, so byte 0 is 0 and
  // byte 256 is 1793 mod 256 = 1. Within 1024 bytes each 16-byte block thus starts with a
  // different value, and a swapped or repeated block can't go unnoticed.
  for (int i = 0; i < kImageBytes; ++i) image[i] = static_cast<unsigned char>(i * 7 + i / 256);
  return image;
}

TEST_F(ProtocolTest, ImageTransferIsHeaderPauseBlocksAndCheck) {
  Bytes image = PatternImage();
  SubmitImage(image.data(), 1024, 0, 0);
  // A value no real count reaches: if the transfer never sleeps, the check for 1 below fails.
  std::size_t reportsAtPause = SIZE_MAX;
  // Runs inside the transfer's sleep, which makes it possible to see how many reports had gone out
  // by then. It captures this test's locals by reference.
  p.clock.onSleep = [&](unsigned ms) {
    EXPECT_EQ(ms, 1u);
    reportsAtPause = p.handset.reports.size();
  };
  SendImageTransfer();
  auto reports = Take();
  // One header, 1024 / 16 = 64 blocks and one check report make 66.
  ASSERT_EQ(reports.size(), 66u);
  EXPECT_EQ(reportsAtPause, 1u) << "the pause falls between the header and the first block";
  EXPECT_EQ(p.clock.sleptMs, 1u);
  EXPECT_EQ(reports[0], Report({0xBD, 6, 0, 0, 0xFF, 0x03}));
  for (int k = 0; k < 64; ++k) {
    // Blocks are bare picture data with no 0xBD or opcode in front, so their place after the
    // header is all that marks them.
    EXPECT_EQ(reports[1 + k], Bytes(image.begin() + 16 * k, image.begin() + 16 * k + 16)) << "block " << k;
  }
  std::uint16_t crc = ReportCrc16(image.data(), image.size());
  // The checksum goes low byte first, like the length in the header.
  EXPECT_EQ(reports[65], Report({0xBD, 9, static_cast<unsigned char>(crc & 0xFF), static_cast<unsigned char>(crc >> 8)}));
}

TEST_F(ProtocolTest, ShortImageLengthSendsFewerBlocksButChecksTheWholeBuffer) {
  Bytes image = PatternImage();
  SubmitImage(image.data(), 512, 0, 0);
  SendImageTransfer();
  auto reports = Take();
  // 512 / 16 = 32 blocks between the header and the check report.
  ASSERT_EQ(reports.size(), 1u + 32u + 1u);
  EXPECT_EQ(reports[0][4], 0xFF);
  EXPECT_EQ(reports[0][5], 0x01);
  // The sum covers all 1024 bytes although only 512 were sent. A sum over the sent part alone
  // would fail here.
  std::uint16_t crc = ReportCrc16(image.data(), 1024);
  EXPECT_EQ(reports.back()[2], crc & 0xFF);
  EXPECT_EQ(reports.back()[3], crc >> 8);
}

TEST_F(ProtocolTest, OversizedImageLengthNeverReadsPastTheBuffer) {
  Bytes image = PatternImage();
  // The block count is capped at the buffer's 64, so 100000 still gives 66 reports. A negative
  // length gives no blocks, leaving the header and the check report.
  SubmitImage(image.data(), 100000, 0, 0);
  SendImageTransfer();
  EXPECT_EQ(Take().size(), 66u);
  SubmitImage(image.data(), -16, 0, 0);
  SendImageTransfer();
  EXPECT_EQ(Take().size(), 2u);
}

TEST_F(ProtocolTest, SubmitImageRaisesTheImageSlot) {
  Bytes image = PatternImage();
  SubmitImage(image.data(), 1024, 3, 4);
  EXPECT_EQ(Handset.ImagePending, 1);
  EXPECT_EQ(Handset.ImageBusy, 1);
  EXPECT_EQ(Handset.ImageAwaitingAck, 0);
  EXPECT_EQ(Handset.ImageLength, 1024);
  EXPECT_EQ(Handset.ImageParam1, 3);
  EXPECT_EQ(Handset.ImageParam2, 4);
  EXPECT_EQ(0, std::memcmp(Handset.ImageBuffer, image.data(), 1024));
}

// The awaiting flags in the order HandleAck serves them.
struct Slot {
  const char* name;
  std::uint8_t* awaiting;
  // A function and not a stored bool, because the flags must be read after HandleAck has run, not
  // when the table is built.
  std::function<bool()> requestCleared;
};

TEST_F(ProtocolTest, AcknowledgementsGoToTheSlotsInOrder) {
  // All five slots wait at once, so only HandleAck's own order decides which one gets the next
  // answer.
  Handset.ImagePending = Handset.ImageBusy = Handset.ImageAwaitingAck = 1;
  Handset.KeyToneRequest = Handset.KeyToneAwaitingAck = 1;
  Handset.MuteRequest = Handset.MuteAwaitingAck = 1;
  Handset.SpeakerRequest = Handset.SpeakerAwaitingAck = 1;
  Handset.ContrastRequest = Handset.ContrastAwaitingAck = 1;
  const Slot order[] = {
      {"image", &Handset.ImageAwaitingAck, [] { return !Handset.ImagePending && !Handset.ImageBusy; }},
      {"key tone", &Handset.KeyToneAwaitingAck, [] { return !Handset.KeyToneRequest; }},
      {"mute", &Handset.MuteAwaitingAck, [] { return !Handset.MuteRequest; }},
      {"speaker", &Handset.SpeakerAwaitingAck, [] { return !Handset.SpeakerRequest; }},
      {"contrast", &Handset.ContrastAwaitingAck, [] { return !Handset.ContrastRequest; }},
  };
  for (std::size_t i = 0; i < std::size(order); ++i) {
    SCOPED_TRACE(order[i].name);
    HandleAck();
    EXPECT_EQ(*order[i].awaiting, 0);
    EXPECT_TRUE(order[i].requestCleared());
    // The slots further down must still be waiting: one acknowledgement settles one slot.
    for (std::size_t j = i + 1; j < std::size(order); ++j) EXPECT_EQ(*order[j].awaiting, 1) << order[j].name;
  }
  HandleAck();  // nobody awaits one: dropped
  EXPECT_TRUE(Take().empty());
}

TEST_F(ProtocolTest, TwoAcknowledgementsClearImageThenContrast) {
  // The key tone, mute and speaker slots lie between these two but are not awaiting, so the second
  // acknowledgement passes them over and reaches contrast.
  Handset.ImagePending = Handset.ImageBusy = Handset.ImageAwaitingAck = 1;
  Handset.ContrastRequest = Handset.ContrastAwaitingAck = 1;
  HandleAck();
  EXPECT_EQ(Handset.ImageBusy, 0);
  EXPECT_EQ(Handset.ContrastAwaitingAck, 1);
  HandleAck();
  EXPECT_EQ(Handset.ContrastAwaitingAck, 0);
  EXPECT_EQ(Handset.ContrastRequest, 0);
}

// One loop pass's slot serving: the report it sent (empty for none).
Bytes Pass(TestPlatform& p) {
  ServeCommandSlot();
  auto& reports = p.handset.reports;
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and can't be used in
  // a function that returns one.
  EXPECT_LE(reports.size(), 1u) << "at most one command per pass";
  // Copied before the clear below, which destroys the recorded report.
  Bytes sent = reports.empty() ? Bytes() : ReportBytes(reports[0]);
  reports.clear();
  return sent;
}

enum class Do { Pass, Ack, Wait };  // a loop pass, an acknowledgement, the wait for one running out

// expected is compared for Pass steps only; Ack and Wait steps leave it empty.
struct Step {
  Do what;
  Bytes expected;  // the pass's report (empty: none)
};

TEST_F(ProtocolTest, SlotsAreServedInOrderAndRepeatedUntilAcknowledged) {
  App.MicOn = 1;
  App.ContrastLevel = 40;
  Handset.MuteRequest = 1;
  Handset.KeyToneRequest = 1;
  Handset.KeyToneOn = 1;
  Handset.KeyPress_Ring = 1;
  Handset.SpeakerRequest = 1;
  Handset.SpeakerOn = 0;
  Handset.ContrastRequest = 1;
  Handset.ContrastAbsolute = 1;
  ASSERT_EQ(Handset.StartRequest, 1) << "start is raised at load";
  // Sending goes mute, start, key tone, speaker, contrast, which differs from HandleAck's order,
  // where key tone comes before mute. The acknowledgements still land right because only the slot
  // sent last is awaiting. Start awaits nothing, so key tone follows in the very next pass.
  const Step steps[] = {
      {Do::Pass, Report({0xBD, 4, 0})},     // mute off (the microphone is on)
      {Do::Pass, {}},                       // its answer is on its way
      {Do::Wait, {}},
      {Do::Pass, Report({0xBD, 4, 0})},     // again: no answer came in time
      {Do::Ack, {}},
      {Do::Pass, Report({0xBD, 8})},        // start, once, no acknowledgement
      {Do::Pass, Report({0xBD, 1, 1, 1})},  // key tone on, buzzer
      {Do::Pass, {}},
      {Do::Wait, {}},
      {Do::Pass, Report({0xBD, 1, 1, 1})},
      {Do::Ack, {}},
      {Do::Pass, Report({0xBD, 7, 0})},     // speaker off
      {Do::Ack, {}},
      {Do::Pass, Report({0xBD, 5, 40})},    // contrast, absolute
      {Do::Wait, {}},
      {Do::Pass, Report({0xBD, 5, 40})},
      {Do::Ack, {}},
      {Do::Pass, {}},                       // nothing left
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    if (step.what == Do::Ack) HandleAck();
    if (step.what == Do::Wait) p.clock.Advance(kAckWaitMs);
    if (step.what == Do::Pass) {
      EXPECT_EQ(Pass(p), step.expected);
    }
  }
  EXPECT_EQ(Handset.StartRequest, 0);
}

TEST_F(ProtocolTest, AReportGoesOutAgainOnlyOnceItsAnswerHasHadItsTime) {
  // A raised start would go out ahead of contrast and take the first pass.
  Handset.StartRequest = 0;
  Handset.ContrastRequest = Handset.ContrastAbsolute = 1;
  App.ContrastLevel = 20;
  EXPECT_EQ(Pass(p), Report({0xBD, 5, 20}));
  // Pins the edge of the wait: at kAckWaitMs - 1 the slot stays silent, at kAckWaitMs it sends
  // again. The repeat starts a new wait, so the pass right after it is silent.
  p.clock.Advance(kAckWaitMs - 1);
  EXPECT_EQ(Pass(p), Bytes()) << "a millisecond short";
  p.clock.Advance(1);
  EXPECT_EQ(Pass(p), Report({0xBD, 5, 20}));
  EXPECT_EQ(Pass(p), Bytes()) << "and then waits again";
}

// A slot's flags, the report they make, and the slot that then awaits its
// acknowledgement.
struct FlagCase {
  const char* name;
  std::function<void()> raise;
  Bytes expected;
  std::uint8_t* awaiting;
};

TEST_F(ProtocolTest, SlotValuesFollowTheirFlags) {
  App.MicOn = 0;
  Handset.StartRequest = 0;
  App.ContrastLevel = 30;
  // The rows build on one another: contrast up takes the level from 30 to 31, and contrast down
  // brings it back to 30, relying on ContrastAbsolute being 0 from the row before. Keep their
  // order.
  const FlagCase cases[] = {
      {"microphone muted", [] { Handset.MuteRequest = 1; }, Report({0xBD, 4, 1}), &Handset.MuteAwaitingAck},
      {"key tone off", [] { Handset.KeyToneRequest = 1, Handset.KeyToneOn = 0; }, Report({0xBD, 1, 0}),
       &Handset.KeyToneAwaitingAck},
      {"speaker on", [] { Handset.SpeakerRequest = 1, Handset.SpeakerOn = 1; }, Report({0xBD, 7, 1}),
       &Handset.SpeakerAwaitingAck},
      {"contrast up",
       [] { Handset.ContrastRequest = 1, Handset.ContrastAbsolute = 0, Handset.ContrastUp = 1; },
       Report({0xBD, 5, 31}), &Handset.ContrastAwaitingAck},
      {"contrast down", [] { Handset.ContrastRequest = 1, Handset.ContrastUp = 0; }, Report({0xBD, 5, 30}),
       &Handset.ContrastAwaitingAck},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.raise();
    EXPECT_EQ(Pass(p), c.expected);
    EXPECT_EQ(*c.awaiting, 1);
    // Settles this row's report; while it is unanswered, the next row's slot would be held back.
    HandleAck();
  }
}

TEST_F(ProtocolTest, ImageInFlightHoldsBackOtherCommandsAndRepeatsUntilAcknowledged) {
  // Raised before the image and still held back by it. The last check expects mute off, so it
  // relies on the App.MicOn this test starts with. StartRequest may stay raised, as mute is served
  // before it.
  Handset.MuteRequest = 1;
  Bytes image = PatternImage();
  SubmitImage(image.data(), 1024, 0, 0);

  EXPECT_TRUE(ServeImageSlot());
  EXPECT_EQ(Take().size(), 66u);
  EXPECT_EQ(Handset.ImageAwaitingAck, 1);
  EXPECT_EQ(Pass(p), Bytes()) << "nothing else while the image is busy";

  // True means the image slot still claims the pass, even though it sends nothing this time.
  EXPECT_TRUE(ServeImageSlot());
  EXPECT_TRUE(Take().empty()) << "not again while its answer may be on its way";
  p.clock.Advance(kAckWaitMs);
  EXPECT_TRUE(ServeImageSlot());
  EXPECT_EQ(Take().size(), 66u) << "the whole image again once it has had its time";

  HandleAck();
  EXPECT_EQ(Handset.ImageBusy, 0);
  EXPECT_EQ(Handset.MuteAwaitingAck, 0) << "the acknowledgement was the image's";
  EXPECT_FALSE(ServeImageSlot());
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Pass(p), Report({0xBD, 4, 0}));
}

// The first acknowledged report on its way, and the next one that waits for
// its answer.
struct Overlap {
  const char* what;
  std::function<void()> first, second;
  // Reports each side makes when it goes out: 66 for a full image, 1 for a command.
  std::size_t firstReports, secondReports;
};

TEST_F(ProtocolTest, OneAcknowledgedReportIsOnItsWayAtATime) {
  Handset.StartRequest = 0;
  Bytes image = PatternImage();
  // A new picture each time: one the handset shows already is not sent.
  auto imageSlot = [&] {
    // Changes the captured image itself, so the pictures differ between rows as well.
    ++image[0];
    SubmitImage(image.data(), 1024, 0, 0);
  };
  auto contrast = [] { Handset.ContrastRequest = Handset.ContrastAbsolute = 1; };
  auto mute = [] { Handset.MuteRequest = 1; };
  const Overlap cases[] = {
      {"a command, then an image", contrast, imageSlot, 1, 66},
      {"an image, then a command", imageSlot, mute, 66, 1},
      {"a command, then another", contrast, mute, 1, 1},
  };
  // One pass: the image slot, or else the command slots.
  auto pass = [&] {
    // The command slots get their turn only when the image slot returns false.
    if (!ServeImageSlot()) ServeCommandSlot();
    return Take().size();
  };
  for (const Overlap& c : cases) {
    SCOPED_TRACE(c.what);
    c.first();
    EXPECT_EQ(pass(), c.firstReports);
    c.second();
    // One millisecond short of a repeat, so the 0 below means that neither the second slot went
    // out nor the first went again.
    p.clock.Advance(kAckWaitMs - 1);
    EXPECT_EQ(pass(), 0u) << "the second waits for the first one's answer";
    // In the first row an image is already submitted, and HandleAck looks at the image first.
    // SubmitImage leaves ImageAwaitingAck at 0, though, so this answer goes to contrast.
    HandleAck();
    EXPECT_EQ(pass(), c.secondReports) << "and goes out once it came";
    HandleAck();
    EXPECT_EQ(pass(), 0u);
    // Nothing may stay raised, or the next row would start with an extra report.
    EXPECT_FALSE(Handset.ImageBusy || Handset.MuteRequest || Handset.ContrastRequest);
  }
}

// A command slot whose value changes while its report is on its way.
struct Change {
  const char* what;
  // change alters the value alone and does not raise the request again. The second report
  // therefore shows that an answer to the old value leaves the request standing.
  std::function<void()> raise, change;
  Bytes first, second;
};

TEST_F(ProtocolTest, AValueChangedWhileItsReportIsOnItsWayGoesOutAfterTheAnswer) {
  Handset.StartRequest = 0;
  Handset.KeyPress_Ring = 1;
  const Change cases[] = {
      {"contrast", [] { App.ContrastLevel = 30, Handset.ContrastRequest = Handset.ContrastAbsolute = 1; },
       [] { App.ContrastLevel = 31; }, Report({0xBD, 5, 30}), Report({0xBD, 5, 31})},
      {"mute", [] { App.MicOn = 1, Handset.MuteRequest = 1; }, [] { App.MicOn = 0; }, Report({0xBD, 4, 0}),
       Report({0xBD, 4, 1})},
      {"speaker", [] { Handset.SpeakerOn = 1, Handset.SpeakerRequest = 1; }, [] { Handset.SpeakerOn = 0; },
       Report({0xBD, 7, 1}), Report({0xBD, 7, 0})},
      {"key tone", [] { Handset.KeyToneOn = 0, Handset.KeyToneRequest = 1; }, [] { Handset.KeyToneOn = 1; },
       Report({0xBD, 1, 0}), Report({0xBD, 1, 1, 1})},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.what);
    c.raise();
    EXPECT_EQ(Pass(p), c.first);
    c.change();
    // The clock has not moved, so no repeat is due, and the new value must not slip out early
    // either.
    EXPECT_EQ(Pass(p), Bytes()) << "one report of a slot on its way";
    HandleAck();
    EXPECT_EQ(Pass(p), c.second) << "the answer was to the old value";
    HandleAck();
    EXPECT_EQ(Pass(p), Bytes()) << "the new one answered: done";
  }
}

TEST_F(ProtocolTest, ANewLinkOwesNoAnswer) {
  Handset.StartRequest = 0;
  Handset.MuteRequest = 1;
  EXPECT_EQ(Pass(p), Report({0xBD, 4, 0}));
  LinkReset();  // the handset was replugged: that answer will never come
  // Mute is served before contrast, so it is taken out by hand to leave contrast as the one slot
  // to send. No HandleAck and no clock step comes in between: the old wait must be gone already.
  Handset.MuteRequest = Handset.MuteAwaitingAck = 0;
  App.ContrastLevel = 32;
  EXPECT_EQ(Pass(p), Report({0xBD, 5, 32})) << "the link reset's contrast goes out at once";
}

TEST_F(ProtocolTest, BusyImageWithoutPendingSendsNothing) {
  Handset.ImageBusy = 1;
  Handset.MuteRequest = 1;
  // ImageBusy alone is enough to claim the pass. With no picture pending nothing is sent, yet mute
  // stays held back.
  EXPECT_TRUE(ServeImageSlot());
  EXPECT_EQ(Pass(p), Bytes());
  EXPECT_TRUE(Take().empty());
}

TEST_F(ProtocolTest, LinkResetClearsTheImageAndResendsContrast) {
  Handset.ImagePending = Handset.ImageAwaitingAck = Handset.ImageBusy = 1;
  Ui.LogoShown = 1;
  // Both texts start out different from what is expected below, so the result must come from
  // LinkReset.
  TextCopy(Model.CallStatusText[0], u"INPROGRESS");
  TextCopy(Model.CallPartnerName[0], u"Somebody");
  LinkReset();
  EXPECT_EQ(Handset.ImagePending, 0);
  EXPECT_EQ(Handset.ImageAwaitingAck, 0);
  EXPECT_EQ(Handset.ImageBusy, 0);
  EXPECT_EQ(Ui.LogoShown, 0);
  EXPECT_EQ(Handset.ContrastRequest, 1);
  EXPECT_EQ(Handset.ContrastAbsolute, 1);
  EXPECT_EQ(Ui.RedrawRequest, 1);
  // The texts come back padded with spaces to a fixed width: 10 letters and 11 spaces make 21
  // characters here, and the partner name is 25 spaces, not an empty string.
  EXPECT_EQ(std::u16string(Model.CallStatusText[0]), u"SUCCESSFUL" + std::u16string(11, u' '));
  EXPECT_EQ(std::u16string(Model.CallPartnerName[0]), std::u16string(25, u' '));
}

TEST_F(ProtocolTest, NoHandsetLibraryStillClearsRenderBusy) {
  // Puts the platform's default handset in place of the recording one, so the test looks at the
  // flag and not at reports.
  Sys.handset = PlatformDefaults().handset;
  Ui.RenderBusy = 1;
  SendHandsetCommand(CMD_SEND_START);
  EXPECT_EQ(Ui.RenderBusy, 0);
}

}  // namespace
}  // namespace tl::test
