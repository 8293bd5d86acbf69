// The real-device library's decisions: which HID interface is the handset,
// how a report is framed for it, the queue of input reports on their way to
// the program, and the link's end by a failed read or write.
#include "kelvaro/hid_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kelvaro {
namespace {

constexpr int kVid = 0x1908, kPid = 0x1389;  // the INI's defaults, 6408 and 5001

HidInterface Hid(unsigned vid, unsigned pid, unsigned page, unsigned usage, unsigned in, unsigned out, bool r189) {
  HidInterface h;
  h.attributes = true;
  h.vid = vid, h.pid = pid;
  h.caps = true;
  h.usagePage = page, h.usage = usage;
  h.inputLength = in, h.outputLength = out;
  h.outputReport189 = r189;
  return h;
}

const HidInterface kHandset = Hid(kVid, kPid, 0xFF00, 0x0001, 17, 17, true);
const HidInterface kSoundButtons = Hid(kVid, kPid, 0x000C, 0x0001, 3, 0, false);  // the sound function's HID
const HidInterface kWineMouse = Hid(0x845E, 0x0001, 0x0001, 0x0002, 2, 0, false);
const HidInterface kWineKeyboard = Hid(0x845E, 0x0002, 0x0001, 0x0006, 14, 0, false);

TEST(HidChoice, TheInterfaceWhoseReportsCarryTheHandsetsIsOpenedWhereverItIs) {
  HidInterface noAttributes;  // could not be opened even for its attributes
  HidInterface noCaps = kHandset;
  noCaps.caps = false;
  HidInterface short16 = Hid(kVid, kPid, 0xFF00, 1, 17, 16, true);  // 16 bytes: the report, its id included
  HidInterface no189 = Hid(kVid, kPid, 0xFF00, 1, 17, 17, false);
  HidInterface out15 = Hid(kVid, kPid, 0xFF00, 1, 17, 15, true);
  HidInterface in7 = Hid(kVid, kPid, 0xFF00, 1, 7, 17, true);
  HidInterface otherIds = kHandset;
  otherIds.pid = kPid + 1;
  struct Case {
    const char* what;
    std::vector<HidInterface> present;
    int chosen;
  } cases[] = {
      {"the handset alone", {kHandset}, 0},
      {"its sound function's collection first", {kSoundButtons, kHandset}, 1},
      {"its sound function's collection last", {kHandset, kSoundButtons}, 0},
      {"behind Wine's devices and unreadable ones", {kWineMouse, noAttributes, kWineKeyboard, noCaps, kHandset}, 4},
      {"a 16-byte output report", {short16}, 0},
      {"no report 189", {no189}, -1},
      {"output report too short", {out15}, -1},
      {"input report too short", {in7}, -1},
      {"capabilities unreadable", {noCaps}, -1},
      {"the sound collection alone", {kSoundButtons}, -1},
      {"the right reports under other ids", {otherIds}, -1},
      {"nothing present", {}, -1},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(ChooseInterface(c.present, kVid, kPid, &reason), c.chosen) << c.what;
  }
}

TEST(HidChoice, TheReasonNamesWhatWasRefusedAndWhy) {
  struct Case {
    std::vector<HidInterface> present;
    int vid, pid;
    const char* reason;
  } cases[] = {
      {{kWineMouse, kWineKeyboard}, 0x845E, 0x0001,
       "HID: no handset interface for 845e:0001 (1 present, refused: usage 0001:0002 in 2 out 0 without report "
       "189; the handset needs in 8, out 16 with report 189)"},
      {{kWineMouse, kWineKeyboard}, 0x845E, 0x0002,
       "HID: no handset interface for 845e:0002 (1 present, refused: usage 0001:0006 in 14 out 0 without report "
       "189; the handset needs in 8, out 16 with report 189)"},
      {{kWineMouse, kWineKeyboard}, 0x1234, 0x5678, "HID: no handset interface for 1234:5678 (none present)"},
      {{kSoundButtons, Hid(kVid, kPid, 0xFF00, 1, 7, 17, true)}, kVid, kPid,
       "HID: no handset interface for 1908:1389 (2 present, refused: usage 000c:0001 in 3 out 0 without report "
       "189; usage ff00:0001 in 7 out 17; the handset needs in 8, out 16 with report 189)"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(ChooseInterface(c.present, c.vid, c.pid, &reason), -1);
    EXPECT_EQ(reason, c.reason);
  }
  HidInterface noAttributes;
  EXPECT_EQ(ListInterfaces({kWineMouse, noAttributes, kWineKeyboard}),
            "HID: present: 845e:0001 usage 0001:0002 in 2 out 0, (attributes unreadable), 845e:0002 usage "
            "0001:0006 in 14 out 0");
  EXPECT_EQ(ListInterfaces({}), "HID: present: none");
}

TEST(HidFraming, TheReportIdThenTheSixteenBytesOrTheReportItself) {
  unsigned char report[16];
  for (int i = 0; i < 16; ++i) report[i] = static_cast<unsigned char>(0xB0 + i);
  report[0] = 189;
  unsigned char out[64];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(FrameOutputReport(report, 17, out, sizeof out), 17u);
  EXPECT_EQ(out[0], 189);
  EXPECT_EQ(std::memcmp(out + 1, report, 16), 0);

  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(FrameOutputReport(report, 33, out, sizeof out), 33u);
  EXPECT_EQ(std::memcmp(out + 1, report, 16), 0);
  for (int i = 17; i < 33; ++i) EXPECT_EQ(out[i], 0) << i;  // padded with zeros
  EXPECT_EQ(out[33], 0xEE);                                 // and no further

  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(FrameOutputReport(report, 16, out, sizeof out), 16u);
  EXPECT_EQ(std::memcmp(out, report, 16), 0);
  EXPECT_EQ(out[16], 0xEE);

  EXPECT_EQ(FrameOutputReport(report, 15, out, sizeof out), 0u);
  EXPECT_EQ(FrameOutputReport(report, 0, out, sizeof out), 0u);
  EXPECT_EQ(FrameOutputReport(report, 65, out, sizeof out), 0u);
  EXPECT_EQ(FrameOutputReport(nullptr, 17, out, sizeof out), 0u);
}

TEST(HidReason, TracedOnceUntilItChangesOrTheHandsetOpened) {
  OnceTrace once;
  EXPECT_TRUE(once.Changed("none present"));
  for (int retry = 0; retry < 5; ++retry) EXPECT_FALSE(once.Changed("none present"));
  EXPECT_TRUE(once.Changed("refused: usage 0001:0002"));
  EXPECT_TRUE(once.Changed("none present"));
  once.Reset();  // opened; a later absence is news again
  EXPECT_TRUE(once.Changed("none present"));
}

// An input report as the device gives it: id, type, data.
std::vector<unsigned char> Input(unsigned char type, unsigned char first, unsigned char second = 0) {
  std::vector<unsigned char> r(17, 0);
  r[0] = 189, r[1] = type, r[2] = first, r[3] = second;
  return r;
}

// What the dispatcher does after reading: bytes 1 and 2 to 0.
void ProgramReads(unsigned char* ep1) { ep1[1] = ep1[2] = 0; }

TEST(HidQueue, AReportWaitsUntilTheProgramHasReadTheOneBefore) {
  auto queue = std::make_unique<ReportQueue>();
  unsigned char ep1[kBufferBytes] = {};
  EXPECT_FALSE(queue->DeliverIfRead(ep1));  // nothing to deliver
  auto key = Input(1, 0x26), ack = Input(2, 1), data = Input(4, 7, 9);
  ASSERT_TRUE(queue->Push(key.data(), key.size()));
  ASSERT_TRUE(queue->Push(ack.data(), ack.size()));
  ASSERT_TRUE(queue->Push(data.data(), data.size()));
  ASSERT_TRUE(queue->DeliverIfRead(ep1));
  EXPECT_EQ(std::memcmp(ep1, key.data(), key.size()), 0);
  // However long the program takes, the key stays until it has read it.
  for (int poll = 0; poll < 2000; ++poll) ASSERT_FALSE(queue->DeliverIfRead(ep1));
  EXPECT_EQ(ep1[1], 1);
  EXPECT_EQ(ep1[2], 0x26);
  ep1[1] = 0;  // half read: still not free
  EXPECT_FALSE(queue->DeliverIfRead(ep1));
  ep1[2] = 0;
  ASSERT_TRUE(queue->DeliverIfRead(ep1));
  EXPECT_EQ(std::memcmp(ep1, ack.data(), ack.size()), 0);
  ProgramReads(ep1);
  ASSERT_TRUE(queue->DeliverIfRead(ep1));
  EXPECT_EQ(std::memcmp(ep1, data.data(), data.size()), 0);
  EXPECT_EQ(queue->Size(), 0u);
  EXPECT_EQ(queue->Dropped(), 0u);
}

TEST(HidQueue, FullQueueDropsTheNewestAndCountsIt) {
  auto queue = std::make_unique<ReportQueue>();
  unsigned char ep1[kBufferBytes] = {};
  ep1[1] = 1;  // the program has not read the buffer yet
  for (std::size_t i = 0; i < ReportQueue::kCapacity; ++i) {
    auto r = Input(1, static_cast<unsigned char>(i + 1));
    ASSERT_TRUE(queue->Push(r.data(), r.size()));
  }
  auto late = Input(1, 0xFF);
  EXPECT_FALSE(queue->Push(late.data(), late.size()));
  EXPECT_EQ(queue->Dropped(), 1u);
  for (std::size_t i = 0; i < ReportQueue::kCapacity; ++i) {
    ProgramReads(ep1);
    ASSERT_TRUE(queue->DeliverIfRead(ep1));
    EXPECT_EQ(ep1[2], i + 1);  // in order
  }
  ProgramReads(ep1);
  EXPECT_FALSE(queue->DeliverIfRead(ep1));
}

TEST(HidQueue, ReportsTheProgramWouldNotReadAreNotKept) {
  auto queue = std::make_unique<ReportQueue>();
  auto empty = Input(0, 0);
  EXPECT_FALSE(queue->Push(empty.data(), empty.size()));
  unsigned char two[2] = {189, 1};
  EXPECT_FALSE(queue->Push(two, 2));
  // A long report is cut to the buffer.
  std::vector<unsigned char> longReport(200, 0x5A);
  longReport[0] = 189, longReport[1] = 1;
  ASSERT_TRUE(queue->Push(longReport.data(), longReport.size()));
  unsigned char ep1[kBufferBytes + 4] = {};
  ASSERT_TRUE(queue->DeliverIfRead(ep1));
  EXPECT_EQ(ep1[kBufferBytes - 1], 0x5A);
  EXPECT_EQ(ep1[kBufferBytes], 0);
  EXPECT_EQ(queue->Size(), 0u);
}

using State = LinkRules::State;
using Init = LinkRules::Init;
using Reader = LinkRules::Reader;

TEST(HidLink, AFailedReadEndsTheLinkOnceAndTheWaitStartsAgain) {
  LinkRules link;
  EXPECT_EQ(link.OnInit(), Init::TryOpen);
  EXPECT_FALSE(link.Writable());
  EXPECT_EQ(link.OnReaderStart(), Reader::Refuse);  // no device: nothing to read
  link.Opened();
  EXPECT_EQ(link.OnInit(), Init::AlreadyOpen);
  EXPECT_TRUE(link.Writable());
  EXPECT_EQ(link.OnReaderStart(), Reader::Run);
  EXPECT_EQ(link.OnReaderStart(), Reader::Refuse);  // never two readers on one device
  EXPECT_EQ(link.OnInit(), Init::AlreadyOpen);
  link.OnReadFailed();
  EXPECT_EQ(link.Current(), State::Ending);
  EXPECT_FALSE(link.Writable());
  EXPECT_EQ(link.OnInit(), Init::StillEnding);  // no second open while the reader closes
  EXPECT_EQ(link.OnReaderStart(), Reader::Refuse);
  EXPECT_TRUE(link.OnReaderEnded());  // event 3
  EXPECT_FALSE(link.OnReaderEnded());
  EXPECT_EQ(link.OnInit(), Init::TryOpen);
}

TEST(HidLink, AFailedWriteEndsTheLinkAsAFailedReadDoes) {
  LinkRules link;
  link.Opened();
  ASSERT_EQ(link.OnReaderStart(), Reader::Run);
  EXPECT_TRUE(link.OnWriteFailed());   // wakes the reader
  EXPECT_FALSE(link.OnWriteFailed());  // the next writes are not tried
  EXPECT_FALSE(link.Writable());
  EXPECT_EQ(link.OnReaderStart(), Reader::Refuse);
  link.OnReadFailed();  // the reader's read, cancelled, fails too
  EXPECT_TRUE(link.OnReaderEnded());
  EXPECT_FALSE(link.OnReaderEnded());
  EXPECT_EQ(link.Current(), State::Closed);
  // The next handset arrival is a link like the first.
  EXPECT_EQ(link.OnInit(), Init::TryOpen);
  link.Opened();
  EXPECT_EQ(link.OnReaderStart(), Reader::Run);
}

TEST(HidLink, AWriteThatFailsBeforeTheReaderStartsEndsTheLinkWhenItComes) {
  LinkRules link;
  link.Opened();
  EXPECT_TRUE(link.OnWriteFailed());
  EXPECT_EQ(link.OnInit(), Init::StillEnding);
  EXPECT_EQ(link.OnReaderStart(), Reader::EndAtOnce);  // closes, posts event 3
  EXPECT_EQ(link.OnReaderStart(), Reader::Refuse);
  EXPECT_TRUE(link.OnReaderEnded());
  EXPECT_EQ(link.OnInit(), Init::TryOpen);
}

}  // namespace
}  // namespace kelvaro
