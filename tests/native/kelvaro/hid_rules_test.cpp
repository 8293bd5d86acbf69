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

// Both ids are shared by the handset and its sound function below, so a match on them only narrows
// the field; the reports must settle the choice.
constexpr int kVid = 0x1908, kPid = 0x1389;  // the INI's defaults, 6408 and 5001

// An interface whose input and output reports declare `inId` and `outId`
// (0: a device without report ids; -1: no report of that direction).
HidInterface Hid(unsigned vid, unsigned pid, unsigned page, unsigned usage, unsigned in, unsigned out, int inId,
                 int outId) {
  HidInterface h;
  // With both flags set, every interface built here counts as readable. The unreadable ones in
  // these tests are a default-constructed HidInterface, or a copy whose caps flag is cleared
  // again.
  h.attributes = true;
  h.vid = vid, h.pid = pid;
  h.caps = true;
  h.usagePage = page, h.usage = usage;
  h.inputLength = in, h.outputLength = out;
  // Id 0 still produces a list holding one entry, {0}, while -1 leaves the list empty. The
  // difference matters for output: LayoutOf reads {0} as a report without ids and an empty list as
  // no usable report at all.
  if (inId >= 0) h.inputIds = {static_cast<unsigned>(inId)};
  if (outId >= 0) h.outputIds = {static_cast<unsigned>(outId)};
  return h;
}

// Lengths are as Windows counts them, with the id byte included even where the device has no ids:
// 17 is 1 id byte plus the handset's 16.
const HidInterface kHandset = Hid(kVid, kPid, 0xFF00, 0x0001, 17, 17, 189, 189);
const HidInterface kHandsetNoIds = Hid(kVid, kPid, 0xFF00, 0x0001, 9, 17, 0, 0);
// It has the handset's vendor and product ids but no output report, so choosing by ids alone could
// open this one and leave nothing to write to.
const HidInterface kSoundButtons = Hid(kVid, kPid, 0x000C, 0x0001, 3, 0, 0, -1);  // the sound function's HID
const HidInterface kWineMouse = Hid(0x845E, 0x0001, 0x0001, 0x0002, 2, 0, 0, -1);
const HidInterface kWineKeyboard = Hid(0x845E, 0x0002, 0x0001, 0x0006, 14, 0, 0, -1);

// ChooseInterface returns an index into the whole list it was given, not into the matching
// entries: behind four unusable interfaces the handset is 4. It returns -1 when none qualifies.
// The cases go in pairs around each limit, 16 and 17 bytes out, 7 and 8 bytes in, so a limit moved
// by one fails here.
TEST(HidChoice, TheInterfaceWhoseReportsCarryTheHandsetsIsOpenedWhereverItIs) {
  HidInterface noAttributes;  // could not be opened even for its attributes
  HidInterface noCaps = kHandset;
  noCaps.caps = false;
  HidInterface otherIds = kHandset;
  otherIds.pid = kPid + 1;
  // Its input declares only id 1 and is still accepted, since the input side is judged by length
  // alone; 189 has to appear only among the output ids, in whatever position.
  HidInterface manyIds = Hid(kVid, kPid, 0xFF00, 1, 8, 17, 1, 2);
  manyIds.outputIds = {2, 189, 200};
  struct Case {
    const char* what;
    std::vector<HidInterface> present;
    int chosen;
  } cases[] = {
      {"the handset alone", {kHandset}, 0},
      {"the handset without report ids", {kHandsetNoIds}, 0},
      {"its sound function's collection first", {kSoundButtons, kHandset}, 1},
      {"its sound function's collection last", {kHandset, kSoundButtons}, 0},
      {"behind Wine's devices and unreadable ones", {kWineMouse, noAttributes, kWineKeyboard, noCaps, kHandset}, 4},
      {"report 189 among others", {manyIds}, 0},
      // Windows counts the id byte: 16 bytes carry 15 of the handset's.
      {"report 189 of 16 bytes", {Hid(kVid, kPid, 0xFF00, 1, 17, 16, 189, 189)}, -1},
      {"no report ids, 16 bytes", {Hid(kVid, kPid, 0xFF00, 1, 17, 16, 0, 0)}, -1},
      {"report 189 of 17 bytes, the least", {Hid(kVid, kPid, 0xFF00, 1, 8, 17, 189, 189)}, 0},
      {"no report ids, 17 bytes", {Hid(kVid, kPid, 0xFF00, 1, 8, 17, 0, 0)}, 0},
      {"other report ids only", {Hid(kVid, kPid, 0xFF00, 1, 17, 17, 1, 1)}, -1},
      {"input of 8 bytes, the least", {Hid(kVid, kPid, 0xFF00, 1, 8, 17, 189, 189)}, 0},
      {"input of 7 bytes", {Hid(kVid, kPid, 0xFF00, 1, 7, 17, 189, 189)}, -1},
      {"input of 7 bytes without report ids", {Hid(kVid, kPid, 0xFF00, 1, 7, 17, 0, 0)}, -1},
      {"capabilities unreadable", {noCaps}, -1},
      {"the sound collection alone", {kSoundButtons}, -1},
      {"the right reports under other ids", {otherIds}, -1},
      {"nothing present", {}, -1},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(ChooseInterface(c.present, kVid, kPid, &reason), c.chosen) << c.what << ": " << reason;
  }
}

// Id 189 wins wherever it stands in the list, a lone 0 means no ids, and the rest gives None. The
// neighbours 188 and 190 make sure that the match is exact.
TEST(HidChoice, TheLayoutFollowsTheDeclaredOutputIds) {
  struct Case {
    std::vector<unsigned> outputIds;
    ReportLayout layout;
  } cases[] = {
      {{189}, ReportLayout::ReportId189},
      {{1, 189}, ReportLayout::ReportId189},
      {{0}, ReportLayout::NoReportIds},
      {{}, ReportLayout::None},
      {{1}, ReportLayout::None},
      {{188, 190}, ReportLayout::None},
  };
  for (const Case& c : cases) {
    HidInterface hid = kHandset;
    // Everything else stays that of a good handset, lengths and input ids included, so a different
    // layout can come only from the output ids.
    hid.outputIds = c.outputIds;
    EXPECT_EQ(LayoutOf(hid), c.layout) << ::testing::PrintToString(c.outputIds);
  }
}

// The text is compared whole, so any change of wording must be made here too. The count covers
// only interfaces with the wanted ids: two Wine devices are given, yet 845e:0001 gives "1
// present". One cause is named for each refusal, and a missing output report comes before a short
// input: the sound buttons also have only 3 bytes in, but the line says "no output report".
TEST(HidChoice, TheReasonNamesWhatWasRefusedAndWhy) {
  // This tail follows a list of refusals; when nothing has the wanted ids the line ends at "(none
  // present)" without it.
  const char* needs = "; the handset needs out 17 with report 189 or without report ids, in 8)";
  struct Case {
    std::vector<HidInterface> present;
    int vid, pid;
    std::string reason;
  } cases[] = {
      {{kWineMouse, kWineKeyboard}, 0x845E, 0x0001,
       std::string("HID: no handset interface for 845e:0001 (1 present, refused: usage 0001:0002 in 2 out 0 ids in "
                   "0 out none: no output report") + needs},
      {{kWineMouse, kWineKeyboard}, 0x845E, 0x0002,
       std::string("HID: no handset interface for 845e:0002 (1 present, refused: usage 0001:0006 in 14 out 0 ids "
                   "in 0 out none: no output report") + needs},
      {{kWineMouse, kWineKeyboard}, 0x1234, 0x5678, "HID: no handset interface for 1234:5678 (none present)"},
      {{kSoundButtons, Hid(kVid, kPid, 0xFF00, 1, 7, 17, 189, 189)}, kVid, kPid,
       std::string("HID: no handset interface for 1908:1389 (2 present, refused: usage 000c:0001 in 3 out 0 ids in "
                   "0 out none: no output report; usage ff00:0001 in 7 out 17 ids in 189 out 189: in 7 is under "
                   "8") + needs},
      {{Hid(kVid, kPid, 0xFF00, 1, 17, 16, 189, 189), Hid(kVid, kPid, 0xFF00, 2, 17, 16, 0, 0)}, kVid, kPid,
       std::string("HID: no handset interface for 1908:1389 (2 present, refused: usage ff00:0001 in 17 out 16 ids "
                   "in 189 out 189: out 16 carries 15 of the 16 bytes; usage ff00:0002 in 17 out 16 ids in 0 out 0: "
                   "out 16 carries 15 of the 16 bytes") + needs},
      {{Hid(kVid, kPid, 0xFF00, 1, 9, 33, 1, 1)}, kVid, kPid,
       std::string("HID: no handset interface for 1908:1389 (1 present, refused: usage ff00:0001 in 9 out 33 ids in "
                   "1 out 1: no output report 189") + needs},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(ChooseInterface(c.present, c.vid, c.pid, &reason), -1);
    EXPECT_EQ(reason, c.reason);
  }
  HidInterface noAttributes;
  // The listing has no id filter, and an interface with unreadable attributes keeps its place in
  // the order, so the line shows all that was found.
  EXPECT_EQ(ListInterfaces({kWineMouse, noAttributes, kWineKeyboard}),
            "HID: present: 845e:0001 usage 0001:0002 in 2 out 0 ids in 0 out none, (attributes unreadable), "
            "845e:0002 usage 0001:0006 in 14 out 0 ids in 0 out none");
  EXPECT_EQ(ListInterfaces({}), "HID: present: none");
}

// The ids in the line come from the interface, several joined by a comma as in "1,189", while its
// last words come from the layout passed beside it. Callers should therefore pass the layout of
// that same interface.
TEST(HidChoice, TheOpenLineShowsTheLayout) {
  HidInterface two = kHandset;
  two.inputIds = {1, 189};
  EXPECT_EQ(OpenedLine(kHandset, LayoutOf(kHandset)),
            "HID: handset 1908:1389 open (usage ff00:0001 in 17 out 17 ids in 189 out 189, report 189)");
  EXPECT_EQ(OpenedLine(kHandsetNoIds, LayoutOf(kHandsetNoIds)),
            "HID: handset 1908:1389 open (usage ff00:0001 in 9 out 17 ids in 0 out 0, no report ids)");
  EXPECT_EQ(OpenedLine(two, LayoutOf(two)),
            "HID: handset 1908:1389 open (usage ff00:0001 in 17 out 17 ids in 1,189 out 189, report 189)");
}

// A command report and an image data block, whose first byte is picture data.
struct Framed {
  // Here length is the output report length the device declares and capacity is the room in the
  // caller's buffer. A frame fills the whole declared length, so written equals length in each
  // accepted case.
  const char* what;
  ReportLayout layout;
  unsigned length;
  std::size_t capacity;
  std::size_t written;    // 0: refused
  unsigned char first;    // byte 0 of the framed report
};

// The 16 bytes are shifted up by one and never merged with the id: under report 189 the command
// goes out as 189, 189, 6 and so on. Dropping the apparent duplicate would lose a byte of every
// image block, which begins with 0x40 here.
TEST(HidFraming, TheLayoutsFirstByteThenAllSixteenBytesPadded) {
  unsigned char command[16] = {189, 6, 0, 0, 0xFF, 3};
  unsigned char block[16];
  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(0x40 + i);
  const Framed cases[] = {
      {"report 189, 17 bytes", ReportLayout::ReportId189, 17, 64, 17, 189},
      {"no report ids, 17 bytes", ReportLayout::NoReportIds, 17, 64, 17, 0},
      {"report 189, 33 bytes", ReportLayout::ReportId189, 33, 64, 33, 189},
      {"no report ids, 64 bytes", ReportLayout::NoReportIds, 64, 64, 64, 0},
      {"exactly the capacity", ReportLayout::ReportId189, 40, 40, 40, 189},
      {"one over the capacity", ReportLayout::ReportId189, 41, 40, 0, 0},
      {"16 bytes: one short", ReportLayout::ReportId189, 16, 64, 0, 0},
      {"16 bytes without report ids", ReportLayout::NoReportIds, 16, 64, 0, 0},
      {"no layout", ReportLayout::None, 17, 64, 0, 0},
      {"nothing", ReportLayout::ReportId189, 0, 64, 0, 0},
  };
  for (const unsigned char* report : {command, block}) {
    for (const Framed& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (report == block ? ", image block" : ", command"));
      // The buffer is larger than the greatest capacity, 64, so the byte just past a full frame
      // can be inspected. The 0xEE fill tells bytes that were written as zero from bytes that were
      // left alone.
      unsigned char out[80];
      std::memset(out, 0xEE, sizeof out);
      ASSERT_EQ(FrameOutputReport(report, c.layout, c.length, out, c.capacity), c.written);
      // For a refusal only the result 0 is promised; what the buffer then holds is left open.
      if (!c.written) continue;
      EXPECT_EQ(out[0], c.first);
      EXPECT_EQ(std::memcmp(out + 1, report, 16), 0) << "every byte of the report, the first included";
      // Padding starts at 17, after the first byte and the 16 of the report. A 33-byte frame has
      // 16 zeros, at 17 to 32, and a 17-byte frame has none.
      for (std::size_t i = 17; i < c.written; ++i) EXPECT_EQ(out[i], 0) << i;  // padded with zeros
      EXPECT_EQ(out[c.written], 0xEE) << "and no further";
    }
  }
  unsigned char out[64];
  // A null report gets the same 0 as a length that does not fit, so callers have one failure value
  // to check.
  EXPECT_EQ(FrameOutputReport(nullptr, ReportLayout::ReportId189, 17, out, sizeof out), 0u);
}

// The second byte decides: 189 there means the handset's bytes start at 1, otherwise they start at
// 0. A 189 further on is data, as in the key case, and a read of one byte must give 0 without
// looking at a second.
TEST(HidInput, TheHandsetsReportBeginsAtItsMarker) {
  struct Case {
    const char* what;
    std::vector<unsigned char> read;
    std::size_t start;
  } cases[] = {
      {"report 189: the id is its first byte", {189, 1, 0x26, 0}, 0},
      {"an acknowledgement", {189, 2, 1}, 0},
      {"a key whose code is 189", {189, 1, 189}, 0},
      {"no report ids: Windows' 0, then the handset's bytes", {0, 189, 2, 1}, 1},
      {"report 189 that carries the marker again", {189, 189, 4, '1'}, 1},
      {"no report ids and no marker", {0, 1, 0x26}, 0},
      {"one byte", {189}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HandsetInputStart(c.read.data(), c.read.size()), c.start) << c.what;
}

TEST(HidReason, TracedOnceUntilItChangesOrTheHandsetOpened) {
  OnceTrace once;
  EXPECT_TRUE(once.Changed("none present"));
  for (int retry = 0; retry < 5; ++retry) EXPECT_FALSE(once.Changed("none present"));
  EXPECT_TRUE(once.Changed("refused: usage 0001:0002"));
  // Only the last text is remembered, not every text seen, so going back to an earlier reason
  // counts as a change.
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

// Bytes 1 and 2 of the buffer act as the handshake: DeliverIfRead copies the oldest report only
// when both are 0, and returns whether it did. Byte 0 plays no part, so the 189 left there by the
// last report does not block the next.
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
  // A delivered report leaves the queue, and waiting is not loss: the drop count stays 0 however
  // often a delivery was put off.
  EXPECT_EQ(queue->Size(), 0u);
  EXPECT_EQ(queue->Dropped(), 0u);
}

TEST(HidQueue, FullQueueDropsTheNewestAndCountsIt) {
  auto queue = std::make_unique<ReportQueue>();
  unsigned char ep1[kBufferBytes] = {};
  ep1[1] = 1;  // the program has not read the buffer yet
  for (std::size_t i = 0; i < ReportQueue::kCapacity; ++i) {
    // Each report carries its position plus 1, which keeps it apart from an empty one and shows
    // the order later. The number must fit in a byte, so this check holds only for a capacity up
    // to 255.
    auto r = Input(1, static_cast<unsigned char>(i + 1));
    ASSERT_TRUE(queue->Push(r.data(), r.size()));
  }
  auto late = Input(1, 0xFF);
  EXPECT_FALSE(queue->Push(late.data(), late.size()));
  EXPECT_EQ(queue->Dropped(), 1u);
  for (std::size_t i = 0; i < ReportQueue::kCapacity; ++i) {
    // Each delivery marks the buffer as unread again, so it must be cleared before every further
    // one.
    ProgramReads(ep1);
    ASSERT_TRUE(queue->DeliverIfRead(ep1));
    EXPECT_EQ(ep1[2], i + 1);  // in order
  }
  ProgramReads(ep1);
  // The buffer is free and still nothing comes: the late report was not stored, and no older one
  // was given up for it.
  EXPECT_FALSE(queue->DeliverIfRead(ep1));
}

// A report with bytes 1 and 2 both 0 would look already read as soon as it was delivered, and the
// next would overwrite it. Push refuses it, as it does a report too short to have a byte 2.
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
  // The four spare bytes catch a copy that runs past the buffer: its last byte must be 0x5A and
  // the one after it still 0.
  unsigned char ep1[kBufferBytes + 4] = {};
  ASSERT_TRUE(queue->DeliverIfRead(ep1));
  EXPECT_EQ(ep1[kBufferBytes - 1], 0x5A);
  EXPECT_EQ(ep1[kBufferBytes], 0);
  EXPECT_EQ(queue->Size(), 0u);
}

using State = LinkRules::State;
using Init = LinkRules::Init;
using Reader = LinkRules::Reader;

// The link goes from closed to open to ending and back to closed. A failed read only reaches
// Ending; OnReaderEnded completes the close, and it returns true once, so the end is announced
// once. Until then a new open is held off.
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

// OnWriteFailed returns true only to the caller that ends the link, so the reader is woken once.
// The read failure that follows finds the link already ending and must not start a second end.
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

// With no reader running there is nobody to finish the close, so the link waits in Ending. The
// reader that comes is told EndAtOnce rather than Refuse; if it were refused, OnReaderEnded would
// not be reached and OnInit would keep answering StillEnding.
TEST(HidLink, AWriteThatFailsBeforeTheReaderStartsEndsTheLinkWhenItComes) {
  LinkRules link;
  link.Opened();
  EXPECT_TRUE(link.OnWriteFailed());
  EXPECT_EQ(link.OnInit(), Init::StillEnding);
  EXPECT_EQ(link.OnReaderStart(), Reader::EndAtOnce);  // closes, posts event 3
  // The first reader has taken over the close, so a second one gets no share in it.
  EXPECT_EQ(link.OnReaderStart(), Reader::Refuse);
  EXPECT_TRUE(link.OnReaderEnded());
  EXPECT_EQ(link.OnInit(), Init::TryOpen);
}

}  // namespace
}  // namespace kelvaro
