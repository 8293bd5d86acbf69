// The handset emulator's device logic: image assembly and CRC check, which
// reports are acknowledged and under which policy, plugging, the control
// requests, and the PNG it writes.
#include "tools/handset_emu/emulator_core.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <thread>

namespace hemu {
namespace {

// Sixteen zeroed bytes, the size of one picture block, so a command and a block of raw pixels
// travel in the same type and only the core's state decides which one it is.
struct Report {
  unsigned char b[16] = {};
};

// Each argument is cut to its low byte, so a caller with a 16-bit value splits it first, low byte
// before high: a check value of 0x1234 goes as Command(9, 0x34, 0x12). Bytes 6 to 15 stay zero.
Report Command(int op, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0) {
  Report r;
  r.b[0] = kReportId;
  r.b[1] = static_cast<unsigned char>(op);
  r.b[2] = static_cast<unsigned char>(p2);
  r.b[3] = static_cast<unsigned char>(p3);
  r.b[4] = static_cast<unsigned char>(p4);
  r.b[5] = static_cast<unsigned char>(p5);
  return r;
}

// Repeatable picture bytes with no randomness: for seed 1, byte 0 is 11 and byte 8 is (296 + 11) ^
// 1, cut to 50. Neighbouring seeds differ in every byte, but seeds 256 apart give the same picture
// because only the low eight bits survive.
std::vector<unsigned char> TestPicture(unsigned seed) {
  std::vector<unsigned char> p(kImageBytes);
  for (int i = 0; i < kImageBytes; ++i) p[i] = static_cast<unsigned char>((i * 37 + seed * 11) ^ (i >> 3));
  return p;
}

class EmulatorTest : public ::testing::Test {
 protected:
  // The core's clock in milliseconds. Tests move it by hand, so a delay can be checked to the
  // exact tick without sleeping. It is declared before the core so that it has its value before
  // the core can ask for the time.
  std::uint64_t now = 1000;
  // The clock is read through the fixture at each call, so a change to the member above is seen at
  // once by the core.
  EmulatorCore core{[this] { return now; }};

  // Leaves each test with one open connection and an empty queue. Without taking the firmware
  // report here, the first Drain of a test would begin with an extra "4:49".
  void SetUp() override {
    ASSERT_TRUE(core.Connect(6408, 5001));
    // the firmware report goes first on every connection
    Outgoing o;
    long wait;
    ASSERT_TRUE(core.PopDue(now, &o, &wait));
    const unsigned char fw[8] = {0xBD, 4, '1', '.', '2', '.', '0', '3'};
    EXPECT_EQ(0, std::memcmp(o.report, fw, 8));
  }

  void Send(const Report& r) { core.OnOutputReport(r.b); }

  // Header, blocks and check report as the program sends them.
  void SendImage(const std::vector<unsigned char>& pic, int length = kImageBytes, int crcDelta = 0) {
    // The header carries the length less one, low byte first: 1024 becomes 0x3FF, sent as 0xFF,
    // 0x03.
    Send(Command(6, 0, 0, (length - 1) & 0xFF, (length - 1) >> 8));
    for (int k = 0; k < length / 16; ++k) {
      Report block;
      std::memcpy(block.b, pic.data() + 16 * k, 16);
      Send(block);
    }
    // The check value covers the whole picture whatever length was announced. A delta of 1 makes
    // it wrong for certain, since the cast wraps 0xFFFF + 1 to 0 rather than leaving a wider
    // number.
    std::uint16_t crc = static_cast<std::uint16_t>(ImageCrc16(pic.data(), kImageBytes) + crcDelta);
    Send(Command(9, crc & 0xFF, crc >> 8));
  }

  // Every input report due now, as "type:byte2" strings.
  std::vector<std::string> Drain() {
    // Stops at the first moment nothing is due, so a delayed report stays queued for a later call.
    // An acknowledgement shows as "2:1" whatever command it answers; a test that must know which
    // command was answered has to arrange that only one could be.
    std::vector<std::string> out;
    Outgoing o;
    long wait;
    while (core.PopDue(now, &o, &wait)) {
      // An unplug is an event and not a report, so its bytes are not read.
      if (o.kind == Outgoing::Unplug)
        out.push_back("unplug");
      else
        out.push_back(std::to_string(o.report[1]) + ":" + std::to_string(o.report[2]));
    }
    return out;
  }
};

TEST(ImageCrc16, KnownValues) {
  const unsigned char digits[] = "123456789";
  // Nine bytes leave out the terminating zero of the string literal.
  EXPECT_EQ(0x89F6, ImageCrc16(digits, 9));
  std::vector<unsigned char> zeros(1024, 0), ones(1024, 0xFF);
  // A blank picture has a nonzero check value, which a CRC that starts at zero and has no final
  // XOR would not give. This pins the starting conditions as well as the polynomial.
  EXPECT_EQ(0xB76F, ImageCrc16(zeros.data(), zeros.size()));
  EXPECT_EQ(0x77EB, ImageCrc16(ones.data(), ones.size()));
}

TEST_F(EmulatorTest, ValidImageBecomesThePictureAndIsAcknowledgedOnce) {
  auto pic = TestPicture(1);
  SendImage(pic);
  DeviceState s = core.Snapshot();
  EXPECT_EQ(1, s.images);
  EXPECT_EQ(0, s.crcFailures);
  // One header, 64 blocks of 16 bytes and one check report: every report is counted, though the
  // whole image earns a single acknowledgement.
  EXPECT_EQ(66, s.reports);
  EXPECT_EQ(0, std::memcmp(s.picture, pic.data(), kImageBytes));
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());
}

TEST_F(EmulatorTest, WrongCrcKeepsTheOldPictureAndIsNotAcknowledged) {
  auto first = TestPicture(1);
  SendImage(first);
  // Removes the first image's acknowledgement, so the empty Drain further down speaks for the
  // second image alone.
  Drain();
  SendImage(TestPicture(2), kImageBytes, 1);
  DeviceState s = core.Snapshot();
  EXPECT_EQ(1, s.images);
  EXPECT_EQ(1, s.crcFailures);
  EXPECT_EQ(0, std::memcmp(s.picture, first.data(), kImageBytes));
  EXPECT_TRUE(Drain().empty());
  // The program sends the same image again; now it is taken.
  SendImage(TestPicture(2));
  EXPECT_EQ(2, core.Snapshot().images);
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());
}

// The request spoils exactly one check: the image is sent with a correct CRC, is still counted as
// a CRC failure and gets no answer, and the identical resend then passes.
TEST_F(EmulatorTest, RejectedCrcFailsOnceThenTheResentImageIsTaken) {
  EXPECT_EQ("OK", core.Control("reject-crc"));
  SendImage(TestPicture(3));
  EXPECT_EQ(0, core.Snapshot().images);
  EXPECT_EQ(1, core.Snapshot().crcFailures);
  EXPECT_TRUE(Drain().empty());
  SendImage(TestPicture(3));
  EXPECT_EQ(1, core.Snapshot().images);
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());
}

TEST_F(EmulatorTest, DataBlocksAreRawEvenWhenTheyLookLikeCommands) {
  // A picture whose blocks start with BD 05 must not change the contrast.
  std::vector<unsigned char> pic(kImageBytes, 0);
  // Read as a command, each block would be a contrast of 40. Inside an announced image the core
  // must take all 64 as pixels, whatever their first bytes.
  for (int k = 0; k < 64; ++k) {
    pic[16 * k] = 0xBD;
    pic[16 * k + 1] = 5;
    pic[16 * k + 2] = 40;
  }
  SendImage(pic);
  DeviceState s = core.Snapshot();
  EXPECT_EQ(1, s.images);
  // Contrast is -1 until a contrast command has been taken, so this tells "never set" from any
  // level a command could carry.
  EXPECT_EQ(-1, s.contrast);
  EXPECT_EQ(0, s.opcodeCounts[5]);
}

// Each row sends one command, checks whether it is answered and then looks at one state field. A
// command that sets several fields is repeated on several rows, which is why only opcodes 8 and
// 10, with one row each, have their counts checked afterwards.
TEST_F(EmulatorTest, CommandsChangeStateAndOnlyTheAcknowledgedOnesAnswer) {
  struct Case {
    Report report;
    bool acked;
    // Pointer to the member to compare; null for commands whose effect is not visible in a single
    // field.
    int DeviceState::*field;
    int expected;
  } cases[] = {
      {Command(1, 1, 2), true, &DeviceState::keyTone, 1},
      {Command(1, 1, 2), true, &DeviceState::keyToneMode, 2},
      {Command(2, 1), false, &DeviceState::backlight, 1},
      {Command(3, 1, 20, 30, 40), false, &DeviceState::buzzer, 1},
      {Command(3, 1, 20, 30, 40), false, &DeviceState::buzzTime, 20},
      {Command(3, 1, 20, 30, 40), false, &DeviceState::buzzFreq, 30},
      {Command(3, 1, 20, 30, 40), false, &DeviceState::buzzFreq1, 40},
      {Command(4, 1), true, &DeviceState::mute, 1},
      {Command(5, 44), true, &DeviceState::contrast, 44},
      {Command(7, 1), true, &DeviceState::speaker, 1},
      {Command(8), false, nullptr, 0},
      {Command(10), false, nullptr, 0},
      {Command(9, 1, 2), false, nullptr, 0},  // a check with no image before it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.report.b[1]));
    Send(c.report);
    // Draining on every row keeps an answer from being credited to the next command.
    auto answers = Drain();
    EXPECT_EQ(c.acked ? std::vector<std::string>{"2:1"} : std::vector<std::string>{}, answers);
    if (c.field) {
      EXPECT_EQ(c.expected, core.Snapshot().*c.field);
    }
  }
  DeviceState s = core.Snapshot();
  EXPECT_EQ(1, s.opcodeCounts[8]);
  EXPECT_EQ(1, s.opcodeCounts[10]);
  // The lone stray is the check report with no image before it. Opcodes 8 and 10 get no answer
  // either, but they are known and so do not count here.
  EXPECT_EQ(1, s.strayReports);
  // Buzzer off keeps the last ring parameters on show.
  Send(Command(3, 0));
  s = core.Snapshot();
  EXPECT_EQ(0, s.buzzer);
  EXPECT_EQ(30, s.buzzFreq);
}

// Three ways to be stray: a wrong first byte on an otherwise valid contrast command, an opcode
// above the known range, and opcode zero. The contrast staying at -1 shows that the first was not
// acted upon.
TEST_F(EmulatorTest, ForeignReportIdsAndUnknownOpcodesAreStray) {
  Report wrongId = Command(5, 30);
  wrongId.b[0] = 0xBC;
  Send(wrongId);
  Send(Command(11, 1));
  Send(Command(0));
  EXPECT_EQ(3, core.Snapshot().strayReports);
  EXPECT_EQ(-1, core.Snapshot().contrast);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(EmulatorTest, ImageCutShortByACommandIsCountedAndTheCommandStillActs) {
  auto pic = TestPicture(4);
  // The announced 1024 bytes are all delivered, so raw mode has ended and the next report is read
  // as a command again. The single answer belongs to the contrast; the unfinished image gets none.
  Send(Command(6, 0, 0, 0xFF, 0x03));
  for (int k = 0; k < 64; ++k) {
    Report block;
    std::memcpy(block.b, pic.data() + 16 * k, 16);
    Send(block);
  }
  Send(Command(5, 33));  // instead of the check report
  DeviceState s = core.Snapshot();
  EXPECT_EQ(0, s.images);
  EXPECT_EQ(1, s.incompleteImages);
  EXPECT_EQ(33, s.contrast);
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());
}

TEST_F(EmulatorTest, HeaderWithImpossibleLengthIsIgnored) {
  // 0x7FF plus one is 2048, twice the size of a picture. A refused header must not start raw mode,
  // or the command after it would be swallowed as pixels.
  Send(Command(6, 0, 0, 0xFF, 0x07));  // 2048 bytes
  Send(Command(5, 20));                // taken as a command, not a data block
  DeviceState s = core.Snapshot();
  EXPECT_EQ(1, s.badHeaders);
  EXPECT_EQ(20, s.contrast);
}

// The two parameters are stored when the header arrives, before any block or check report, so they
// are visible even for an image that never completes.
TEST_F(EmulatorTest, HeaderRecordsTheImageParameters) {
  Send(Command(6, 7, 9, 0xFF, 0x03));
  EXPECT_EQ(7, core.Snapshot().imageParam1);
  EXPECT_EQ(9, core.Snapshot().imageParam2);
}

// The policies are set one after another on the same core, so the order of the sections matters:
// each starts from what the last one left, and "ack normal" is what clears a policy before the
// next.
TEST_F(EmulatorTest, AckPolicies) {
  // drop 2: two acknowledgements vanish, the third arrives
  ASSERT_EQ("OK", core.Control("ack drop 2"));
  Send(Command(5, 30));
  Send(Command(5, 30));
  EXPECT_TRUE(Drain().empty());
  Send(Command(5, 30));
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());
  EXPECT_EQ(2, core.Snapshot().acksDropped);

  // duplicate: every acknowledgement twice
  ASSERT_EQ("OK", core.Control("ack duplicate"));
  Send(Command(7, 1));
  EXPECT_EQ((std::vector<std::string>{"2:1", "2:1"}), Drain());

  // delay: due only after the delay; a key pressed meanwhile overtakes it
  ASSERT_EQ("OK", core.Control("ack delay 250"));
  Send(Command(4, 1));
  EXPECT_TRUE(Drain().empty());
  ASSERT_TRUE(core.PressKey(0x31));
  EXPECT_EQ(std::vector<std::string>{"1:49"}, Drain());
  // The command was sent at 1000, so its answer is due at 1250: nothing at 1249, and the answer on
  // the tick itself. The key press went out at once because the delay applies to acknowledgements
  // only.
  now += 249;
  EXPECT_TRUE(Drain().empty());
  now += 1;
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());

  ASSERT_EQ("OK", core.Control("ack normal"));
  Send(Command(1, 0));
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());

  // ignore: one opcode goes unanswered, the others are answered as before
  ASSERT_EQ("OK", core.Control("ack ignore 5"));
  ASSERT_EQ("OK", core.Control("ack ignore 6"));
  Send(Command(5, 30));
  SendImage(TestPicture(8));
  Send(Command(7, 0));
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());
  EXPECT_EQ(1, core.Snapshot().images);
  ASSERT_EQ("OK", core.Control("ack accept 6"));  // images answered again, contrast still not
  SendImage(TestPicture(9));
  Send(Command(5, 30));
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());
  // Returning to normal also empties the set of ignored opcodes, so the contrast is answered
  // again.
  ASSERT_EQ("OK", core.Control("ack normal"));
  Send(Command(5, 30));
  EXPECT_EQ(std::vector<std::string>{"2:1"}, Drain());

  // Missing, zero, negative and unknown arguments are refused, as are opcodes outside 1 to 10.
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  for (const char* bad : {"ack", "ack drop", "ack drop 0", "ack delay -5", "ack sometimes", "ack ignore 11", "ack accept 0"})
    EXPECT_EQ(0u, core.Control(bad).rfind("ERR", 0)) << bad;
}

TEST_F(EmulatorTest, ReportsAnsweredAgainAndReportsAheadOfAnAnswerAreCounted) {
  struct Step {
    const char* what;
    std::function<void()> act;
    // Running totals after the step, not the change it makes.
    long repeats, ahead;
  };
  // With a delay of 10, an answer stays waiting until a step moves the clock, which lets the table
  // choose whether the next command comes ahead of it.
  ASSERT_EQ("OK", core.Control("ack delay 10"));
  const Step steps[] = {
      {"a contrast", [&] { Send(Command(5, 30)); }, 0, 0},
      {"sent again while its answer waits", [&] { Send(Command(5, 30)); }, 1, 1},
      {"the answers go", [&] { now += 10, Drain(); }, 1, 1},
      {"another level", [&] { Send(Command(5, 31)); }, 1, 1},
      {"a report no answer follows", [&] { Send(Command(2, 1)); }, 1, 1},
      {"a picture while the contrast's answer waits", [&] { SendImage(TestPicture(1)); }, 1, 2},
      {"the answers go", [&] { now += 10, Drain(); }, 1, 2},
      {"the same picture again", [&] { SendImage(TestPicture(1)); }, 2, 2},
      {"the answers go", [&] { now += 10, Drain(); }, 2, 2},
      {"a new picture", [&] { SendImage(TestPicture(2)); }, 2, 2},
      {"the contrast of before: the last one answered was 31", [&] { Send(Command(5, 30)); }, 2, 3},
      {"the answers go", [&] { now += 10, Drain(); }, 2, 3},
      {"a header while an answer waits: counted when the header comes",
       [&] { Send(Command(5, 32)), Send(Command(6, 0, 0, 0xFF, 0x03)); }, 2, 4},
      {"though that answer has gone by its check report",
       [&] {
         // The contrast's answer leaves between the header and the blocks. The total stays at 4,
         // since an image is judged once, at its header, and not again at its check report.
         now += 10, Drain();
         auto pic = TestPicture(3);
         for (int k = 0; k < 64; ++k) {
           Report block;
           std::memcpy(block.b, pic.data() + 16 * k, 16);
           Send(block);
         }
         std::uint16_t crc = ImageCrc16(pic.data(), kImageBytes);
         Send(Command(9, crc & 0xFF, crc >> 8));
       },
       2, 4},
  };
  // Steps share the clock, the queue and the counters, so they work only in the order listed.
  for (const Step& step : steps) {
    step.act();
    DeviceState s = core.Snapshot();
    EXPECT_EQ(s.repeats, step.repeats) << step.what;
    EXPECT_EQ(s.ahead, step.ahead) << step.what;
  }
  // The surrounding spaces make the numbers match whole, so 40 would not pass for 4.
  EXPECT_NE(core.Control("state").find(" repeats=2 ahead=4 "), std::string::npos);
  ASSERT_EQ("OK", core.Control("reset-counters"));
  Send(Command(5, 30));
  EXPECT_EQ(core.Snapshot().repeats, 0) << "counted from the reset";
}

TEST_F(EmulatorTest, UnplugGoesOutFirstAndRefusesTheNextOpenUntilPlugged) {
  Send(Command(5, 30));  // an acknowledgement waiting
  ASSERT_EQ("OK", core.Control("unplug"));
  EXPECT_EQ(std::vector<std::string>{"unplug"}, Drain());
  // The old connection is closed first, so the refusal below comes from being unplugged and not
  // from a connection still being open.
  core.Disconnect();
  EXPECT_FALSE(core.PressKey(0x31));
  EXPECT_FALSE(core.Connect(1, 2));
  DeviceState s = core.Snapshot();
  EXPECT_FALSE(s.connected);
  EXPECT_EQ(1, s.vid);  // ids recorded even when refused
  EXPECT_EQ(2, s.pid);
  ASSERT_EQ("OK", core.Control("plug"));
  EXPECT_TRUE(core.Connect(1, 2));
  EXPECT_EQ(std::vector<std::string>{"4:49"}, Drain());  // firmware again
  // The first connection came from SetUp; the refused attempt is not counted.
  EXPECT_EQ(2, core.Snapshot().connects);
}

TEST_F(EmulatorTest, SecondLibraryIsRefusedWhileOneIsConnected) {
  EXPECT_FALSE(core.Connect(6408, 5001));
  EXPECT_EQ(1, core.Snapshot().connects);
}

TEST_F(EmulatorTest, DisconnectInTheMiddleOfAnImageCountsItIncomplete) {
  Send(Command(6, 0, 0, 0xFF, 0x03));
  // Inside an image even opcode zero is a data block, so this neither ends the image nor acts as a
  // command. The disconnect is what cuts it short.
  Send(Command(0));
  core.Disconnect();
  EXPECT_EQ(1, core.Snapshot().incompleteImages);
  ASSERT_TRUE(core.Connect(0, 0));
  Drain();
  Send(Command(5, 12));  // a fresh connection starts outside any image
  EXPECT_EQ(12, core.Snapshot().contrast);
}

// Names are matched without regard to case, as "OK" and "Down" show. A single digit is the key's
// name and not a number, so "1" sends 0x31; longer numbers are raw codes in hex or decimal, up to
// one byte, so 0x100 is refused.
TEST_F(EmulatorTest, KeyNamesSendTheAgreedRawCodes) {
  struct {
    const char* name;
    int code;
  } cases[] = {{"1", 0x31}, {"9", 0x39}, {"0", 0x30}, {"*", 0x2A}, {"#", 0x23}, {"+", 0x2B},
               {"OK", 0x0D}, {"up", 0x26}, {"Down", 0x28}, {"back", 0x08}, {"send", 0x0A},
               {"end", 0x1B}, {"volup", 0x11}, {"voldown", 0x12}, {"speaker", 0x13},
               {"mute", 0x14}, {"shortcut", 0x15}, {"contrastup", 0x16}, {"contrastdown", 0x17},
               {"mutereceived", 0x18}, {"back2", 0x19}, {"shortcut2", 0x1A}, {"0x50", 0x50},
               {"200", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ("OK", core.Control(std::string("press ") + c.name));
    EXPECT_EQ(std::vector<std::string>{"1:" + std::to_string(c.code)}, Drain());
  }
  EXPECT_EQ(0u, core.Control("press nosuchkey").rfind("ERR", 0));
  EXPECT_EQ(0u, core.Control("press 0x100").rfind("ERR", 0));
}

TEST_F(EmulatorTest, StateAndPictureRequests) {
  Send(Command(2, 1));
  Send(Command(5, 28));
  auto pic = TestPicture(5);
  SendImage(pic);
  std::string state = core.Control("state");
  for (const char* part : {"OK ", " backlight=1 ", " contrast=28 ", " images=1 ", " vid=6408 ", " pid=5001 ",
                           " connected=1 ", " op_contrast=1 ", " op_imagebegin=1 "})
    EXPECT_NE(std::string::npos, state.find(part)) << part << " in " << state;
  EXPECT_EQ("OK " + ToHex(pic.data(), pic.size()), core.Control("picture"));
  std::string text = core.Control("text");
  // Three characters of "OK ", then 64 rows of 128 pixels and one separator each: 8259 in all.
  // Pixel (5, 63) is therefore at 3 + 63 * 129 + 5 = 8135.
  ASSERT_EQ(3u + 64 * 129, text.size());
  EXPECT_EQ(PixelAt(pic.data(), 0, 0) ? '#' : '.', text[3]);
  EXPECT_EQ(PixelAt(pic.data(), 5, 63) ? '#' : '.', text[3 + 63 * 129 + 5]);
  EXPECT_EQ(0u, core.Control("frobnicate").rfind("ERR unknown", 0));
}

TEST_F(EmulatorTest, HistoryKeepsEachDistinctPictureInOrder) {
  auto a = TestPicture(10), b = TestPicture(11);
  SendImage(a);
  SendImage(a);  // the same picture again is no new entry
  SendImage(b, kImageBytes, 1);  // refused: no entry
  SendImage(b);
  SendImage(a);
  // The entries are a, b, a: a picture is compared only with the one before it, so an older one
  // may return. Indexes from 0 count from the oldest and negative ones from the newest, which
  // makes 3 and -4 the first outside.
  EXPECT_EQ("OK 3", core.Control("history"));
  EXPECT_EQ("OK " + ToHex(a.data(), a.size()), core.Control("picture 0"));
  EXPECT_EQ("OK " + ToHex(b.data(), b.size()), core.Control("picture 1"));
  EXPECT_EQ("OK " + ToHex(a.data(), a.size()), core.Control("picture -1"));
  EXPECT_EQ("OK " + ToHex(b.data(), b.size()), core.Control("picture -2"));
  for (const char* bad : {"picture 3", "picture -4", "picture x"})
    EXPECT_EQ(0u, core.Control(bad).rfind("ERR", 0)) << bad;
  core.Control("reset-counters");
  EXPECT_EQ("OK 0", core.Control("history"));
}

TEST_F(EmulatorTest, HistoryDropsTheOldestBeyondItsLimit) {
  // The core keeps 256 pictures. After 260, entries 0 to 3 are gone and 4 is the oldest, but the
  // indexes and the reported total still count from the first picture. Neighbouring seeds differ,
  // so none is skipped as a repeat.
  for (unsigned i = 0; i < 260; ++i) SendImage(TestPicture(100 + i));
  EXPECT_EQ("OK 260", core.Control("history"));
  EXPECT_EQ(0u, core.Control("picture 3").rfind("ERR", 0));  // gone
  auto p4 = TestPicture(104), last = TestPicture(359);
  EXPECT_EQ("OK " + ToHex(p4.data(), p4.size()), core.Control("picture 4"));
  EXPECT_EQ("OK " + ToHex(last.data(), last.size()), core.Control("picture -1"));
}

// Both requests queue the given bytes in order and differ only in the kind that PopDue reports.
// Eight bytes are accepted; the nine in the last request are too many, and XY is not hex.
TEST_F(EmulatorTest, InputRequestsQueueRawReports) {
  EXPECT_EQ("OK", core.Control("input BD0202"));
  EXPECT_EQ("OK", core.Control("input-message BD04312E322E3033"));
  Outgoing a, b;
  long wait;
  ASSERT_TRUE(core.PopDue(now, &a, &wait));
  ASSERT_TRUE(core.PopDue(now, &b, &wait));
  EXPECT_EQ(Outgoing::Input, a.kind);
  EXPECT_EQ(2, a.report[2]);
  EXPECT_EQ(Outgoing::InputAsMessage, b.kind);
  EXPECT_EQ('3', b.report[7]);
  EXPECT_EQ(0u, core.Control("input BD02XY").rfind("ERR", 0));
  EXPECT_EQ(0u, core.Control("input 112233445566778899").rfind("ERR", 0));
}

TEST_F(EmulatorTest, LogShowsReportsInOrder) {
  // Removes whatever connecting has logged, so that exactly three entries remain to be counted.
  core.Control("log-clear");
  Send(Command(5, 28));
  Send(Command(2, 1));
  std::string log = core.Control("log 10");
  // output contrast, its acknowledgement queued, output backlight
  EXPECT_NE(std::string::npos, log.find(":o:BD051C"));
  // The acknowledgement and the backlight command have the same three bytes, BD0201, and only the
  // direction letter tells them apart. The entry is there without a Drain, so it is logged when
  // queued and not when delivered.
  EXPECT_NE(std::string::npos, log.find(":i:BD0201"));
  EXPECT_LT(log.find(":o:BD051C"), log.find(":i:BD0201"));
  EXPECT_LT(log.find(":i:BD0201"), log.find(":o:BD0201"));
  EXPECT_EQ(0u, log.rfind("OK 3 ", 0));
  EXPECT_EQ(0u, core.Control("log 1").rfind("OK 1 ", 0));
}

TEST_F(EmulatorTest, WaitImageTimesOutOrWakesOnTheNextImage) {
  EmulatorCore real;  // real clock: the wait is a real wait
  ASSERT_TRUE(real.Connect(1, 1));
  EXPECT_EQ("ERR timeout images=0", real.Control("wait-image 20"));
  auto pic = TestPicture(6);
  std::thread sender([&] {
    // The pause gives the wait below time to begin, so the image arrives while another thread is
    // already blocked in Control.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Report h = Command(6, 0, 0, 0xFF, 0x03);
    real.OnOutputReport(h.b);
    for (int k = 0; k < 64; ++k) real.OnOutputReport(pic.data() + 16 * k);
    std::uint16_t crc = ImageCrc16(pic.data(), kImageBytes);
    Report c = Command(9, crc & 0xFF, crc >> 8);
    real.OnOutputReport(c.b);
  });
  EXPECT_EQ("OK images=1", real.Control("wait-image 10000"));
  // Joined before the picture and the core it uses go out of scope. The check above is an EXPECT
  // because an ASSERT would return early and destroy a running thread, which ends the process.
  sender.join();
  // The second number is the image count to get past. One image is already there, so even a zero
  // timeout succeeds.
  EXPECT_EQ("OK images=1", real.Control("wait-image 0 0"));  // already past 0
}

// ------------------------------------------------------------------ PNG
struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  std::vector<unsigned char> grey;  // row-major, no filter bytes
};

// PNG numbers are stored high byte first: 0, 0, 4, 0 is 1024.
std::uint32_t Be32(const unsigned char* p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// A small independent reader, so the writer is not tested against its own code. It walks the
// chunks, joins the image data, inflates it and strips the filter bytes. Failures are recorded
// without stopping, so a caller checks the size before using the pixels.
DecodedPng Decode(const std::vector<unsigned char>& png) {
  DecodedPng d;
  const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_EQ(0, std::memcmp(png.data(), sig, 8));
  std::vector<unsigned char> idat;
  std::size_t pos = 8;
  bool sawEnd = false;
  while (pos + 12 <= png.size()) {
    std::uint32_t len = Be32(&png[pos]);
    std::string type(reinterpret_cast<const char*>(&png[pos + 4]), 4);
    std::uint32_t crc = Be32(&png[pos + 8 + len]);
    // A chunk's CRC covers its type and data but not its length, hence the start at the type and
    // the four extra bytes.
    EXPECT_EQ(crc, crc32(0, &png[pos + 4], len + 4)) << type;
    if (type == "IHDR") {
      d.width = Be32(&png[pos + 8]);
      d.height = Be32(&png[pos + 12]);
      EXPECT_EQ(8, png[pos + 16]);  // bit depth
      EXPECT_EQ(0, png[pos + 17]);  // grey
    } else if (type == "IDAT") {
      // The compressed stream may be split over several chunks, so it is joined before inflating.
      idat.insert(idat.end(), &png[pos + 8], &png[pos + 8 + len]);
    } else if (type == "IEND") {
      sawEnd = true;
    }
    pos += 12 + len;
  }
  EXPECT_TRUE(sawEnd);
  EXPECT_EQ(png.size(), pos);
  // Each row has one filter byte ahead of its pixels.
  std::vector<unsigned char> raw(static_cast<std::size_t>(d.height) * (d.width + 1));
  // Goes in as the room available and comes back as the bytes written, so the comparison below
  // catches a stream that is too short.
  uLongf rawLen = raw.size();
  EXPECT_EQ(Z_OK, uncompress(raw.data(), &rawLen, idat.data(), idat.size()));  // checks Adler-32 too
  EXPECT_EQ(raw.size(), rawLen);
  for (std::uint32_t y = 0; y < d.height; ++y) {
    EXPECT_EQ(0, raw[y * (d.width + 1)]);  // filter "none"
    d.grey.insert(d.grey.end(), raw.begin() + y * (d.width + 1) + 1, raw.begin() + (y + 1) * (d.width + 1));
  }
  return d;
}

TEST(PictureToPng, PixelsMatchThePageLayoutAtEveryScale) {
  auto pic = TestPicture(7);
  for (int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    DecodedPng d = Decode(PictureToPng(pic.data(), scale));
    ASSERT_EQ(128u * scale, d.width);
    ASSERT_EQ(64u * scale, d.height);
    for (std::uint32_t y = 0; y < d.height; ++y)
      for (std::uint32_t x = 0; x < d.width; ++x)
        ASSERT_EQ(PixelAt(pic.data(), x / scale, y / scale) ? 0 : 255, d.grey[y * d.width + x]) << x << "," << y;
  }
}

// With filter bytes the raw data is 512 * 1025 = 524800 bytes, which needs nine stored blocks. The
// two black corners lie at the very start and end, so a fault at a block boundary shows in the
// last pixel.
TEST(PictureToPng, LargeImagesSpanSeveralStoredBlocks) {
  // 8 x scale: 1024 x 512 grey pixels, well over one 65535-byte block
  std::vector<unsigned char> pic(kImageBytes, 0);
  pic[0] = 1;  // pixel (0, 0)
  pic[kImageBytes - 1] = 0x80;  // pixel (127, 63)
  DecodedPng d = Decode(PictureToPng(pic.data(), 8));
  ASSERT_EQ(1024u, d.width);
  EXPECT_EQ(0, d.grey[0]);
  // Source pixel (0, 0) fills columns 0 to 7, so column 8 is the first of its white neighbour.
  EXPECT_EQ(255, d.grey[8]);
  EXPECT_EQ(0, d.grey.back());
}

TEST(PictureToPng, BitLayoutIsPageColumnRow) {
  std::vector<unsigned char> pic(kImageBytes, 0);
  pic[2 * 128 + 5] = 1 << 3;  // page 2, column 5, bit 3 -> pixel (5, 19)
  EXPECT_TRUE(PixelAt(pic.data(), 5, 19));
  EXPECT_FALSE(PixelAt(pic.data(), 5, 18));
  std::string text = PictureToText(pic.data());
  EXPECT_EQ('#', text[19 * 129 + 5]);
  // Exactly one mark shows that the bit was not also drawn elsewhere.
  EXPECT_EQ(1, std::count(text.begin(), text.end(), '#'));
}

TEST(Hex, RoundTripAndRejects) {
  const unsigned char bytes[] = {0x00, 0xAB, 0x7F, 0xFF};
  std::vector<unsigned char> back;
  ASSERT_TRUE(FromHex(ToHex(bytes, 4), &back));
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 4), back);
  EXPECT_TRUE(FromHex("abcd", &back));
  EXPECT_FALSE(FromHex("abc", &back));
  EXPECT_FALSE(FromHex("zz", &back));
}

// The return value tells whether a line was complete, not the text: an empty line is still a line
// and gives true with "". Each taken line is removed from the pending text together with its end.
TEST(ControlLines, TakenWholeInOrderWithoutTheirEnds) {
  std::string pending = "get lcd\r\npress 0x1A\n\npartial";
  std::string line = "left over";
  ASSERT_TRUE(TakeLine(&pending, &line));
  EXPECT_EQ(line, "get lcd");
  ASSERT_TRUE(TakeLine(&pending, &line));
  EXPECT_EQ(line, "press 0x1A");
  ASSERT_TRUE(TakeLine(&pending, &line));
  EXPECT_EQ(line, "");
  // An unfinished line waits for the rest.
  EXPECT_FALSE(TakeLine(&pending, &line));
  EXPECT_EQ(pending, "partial");
  // The rest is appended to the fragment that the failed call left in place, as it would be when
  // input arrives in pieces.
  pending += " line\r\r\n";
  ASSERT_TRUE(TakeLine(&pending, &line));
  EXPECT_EQ(line, "partial line\r");  // only the one carriage return before the end goes
  EXPECT_EQ(pending, "");
}

}  // namespace
}  // namespace hemu
