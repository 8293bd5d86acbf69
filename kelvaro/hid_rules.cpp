/*
 * Holds the decisions of the real-device link apart from any Windows call. Interface descriptions
 * go in, and out come the chosen index, the report layout and the trace texts; the layout then
 * decides how a 16-byte report is framed for writing. Input reports pass through a ring queue that
 * releases the next one only once the program has cleared the last. A small state machine says who
 * may open, read, write and end the link. Nothing here locks: the callers serialise the link
 * state, and the queue belongs to the reader.
 */
#include "kelvaro/hid_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelvaro {
namespace {

std::string Hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", v & 0xFFFF);
  return text;
}

// An interface whose attributes could not be read never matches. The ids asked for are cut to 16
// bits, so an unset id of -1 compares as ffff.
bool SameIds(const HidInterface& hid, int vid, int pid) {
  return hid.attributes && hid.vid == (static_cast<unsigned>(vid) & 0xFFFF) &&
         hid.pid == (static_cast<unsigned>(pid) & 0xFFFF);
}

}  // namespace

// Report 189 wins even when other ids are declared beside it. A lone id 0 is how Windows describes
// a device without report ids.
ReportLayout LayoutOf(const HidInterface& hid) {
  const std::vector<unsigned>& ids = hid.outputIds;
  if (std::find(ids.begin(), ids.end(), kReportId) != ids.end()) return ReportLayout::ReportId189;
  if (ids.size() == 1 && ids[0] == 0) return ReportLayout::NoReportIds;
  return ReportLayout::None;
}

const char* LayoutName(ReportLayout layout) {
  switch (layout) {
    case ReportLayout::ReportId189: return "report 189";
    case ReportLayout::NoReportIds: return "no report ids";
    case ReportLayout::None: break;
  }
  return "none";
}

namespace {

constexpr unsigned kFramedOutputBytes = kOutputBytes + 1;  // Windows' id byte, then the 16

std::string IdList(const std::vector<unsigned>& ids) {
  if (ids.empty()) return "none";
  std::string text;
  for (unsigned id : ids) {
    if (!text.empty()) text += ',';
    text += std::to_string(id);  // appended alone: GCC 12 warns falsely of overlap in "," + to_string
  }
  return text;
}

// "usage ff00:0001 in 8 out 17 ids in 189 out 189": all that a report of
// a refusal or an open needs to know about the interface's reports.
std::string Reports(const HidInterface& hid) {
  return "usage " + Hex4(hid.usagePage) + ":" + Hex4(hid.usage) + " in " + std::to_string(hid.inputLength) +
         " out " + std::to_string(hid.outputLength) + " ids in " + IdList(hid.inputIds) + " out " +
         IdList(hid.outputIds);
}

// Why an interface with readable capabilities cannot carry the handset's
// reports; empty when it can.
std::string Unfit(const HidInterface& hid) {
  if (hid.outputLength == 0 || hid.outputIds.empty()) return "no output report";
  if (LayoutOf(hid) == ReportLayout::None) return "no output report 189";
  if (hid.outputLength < kFramedOutputBytes)
    return "out " + std::to_string(hid.outputLength) + " carries " + std::to_string(hid.outputLength - 1) +
           " of the 16 bytes";
  if (hid.inputLength < kInputBytes) return "in " + std::to_string(hid.inputLength) + " is under 8";
  return "";
}

}  // namespace

bool CarriesHandsetReports(const HidInterface& hid) { return hid.caps && Unfit(hid).empty(); }

// The first fit in enumeration order wins, and `reason` is then left untouched. On -1 it tells an
// absent handset from one that was present but refused, with the cause for each refusal.
int ChooseInterface(const std::vector<HidInterface>& present, int vid, int pid, std::string* reason) {
  std::string refused;
  int withIds = 0;
  for (std::size_t i = 0; i < present.size(); ++i) {
    const HidInterface& hid = present[i];
    if (!SameIds(hid, vid, pid)) continue;
    ++withIds;
    if (CarriesHandsetReports(hid)) return static_cast<int>(i);
    refused += refused.empty() ? "" : "; ";
    refused += hid.caps ? Reports(hid) + ": " + Unfit(hid) : "capabilities unreadable";
  }
  if (reason) {
    *reason = "HID: no handset interface for " + Hex4(static_cast<unsigned>(vid)) + ":" +
              Hex4(static_cast<unsigned>(pid)) + " (";
    if (withIds == 0)
      *reason += "none present)";
    else
      *reason += std::to_string(withIds) + " present, refused: " + refused + "; the handset needs out " +
                 std::to_string(kFramedOutputBytes) + " with report " + std::to_string(kReportId) +
                 " or without report ids, in " + std::to_string(kInputBytes) + ")";
  }
  return -1;
}

std::string ListInterfaces(const std::vector<HidInterface>& present) {
  std::string line = "HID: present:";
  for (std::size_t i = 0; i < present.size(); ++i) {
    const HidInterface& hid = present[i];
    line += i ? ", " : " ";
    if (!hid.attributes) {
      line += "(attributes unreadable)";
      continue;
    }
    line += Hex4(hid.vid) + ":" + Hex4(hid.pid);
    if (hid.caps) {
      line += ' ';
      line += Reports(hid);
    }
  }
  if (present.empty()) line += " none";
  return line;
}

std::string OpenedLine(const HidInterface& hid, ReportLayout layout) {
  return "HID: handset " + Hex4(hid.vid) + ":" + Hex4(hid.pid) + " open (" + Reports(hid) + ", " +
         LayoutName(layout) + ")";
}

// Returns the number of bytes to write, or 0 when nothing may be sent. The whole output length is
// always used: with 33, byte 0 is the id, bytes 1 to 16 the report and bytes 17 to 32 stay zero.
std::size_t FrameOutputReport(const unsigned char* report16, ReportLayout layout, unsigned outputLength,
                              unsigned char* out, std::size_t capacity) {
  if (!report16 || layout == ReportLayout::None || outputLength < kFramedOutputBytes || outputLength > capacity)
    return 0;
  std::memset(out, 0, outputLength);
  out[0] = layout == ReportLayout::ReportId189 ? kReportId : 0;
  std::memcpy(out + 1, report16, kOutputBytes);
  return outputLength;
}

// Skips one leading byte when the report id follows it, so that the type lands in byte 1: 00 BD 01
// 05 is taken from BD on.
std::size_t HandsetInputStart(const unsigned char* report, std::size_t length) {
  return length > 1 && report[1] == kReportId ? 1 : 0;
}

bool ReportQueue::Push(const unsigned char* report, std::size_t length) {
  // A report with bytes 1 and 2 both zero would look already consumed in the program's buffer, so
  // it is refused, and not counted as dropped.
  if (length < 3 || (report[1] == 0 && report[2] == 0)) return false;
  // When full, the newest report is lost and the queued ones keep their order.
  if (count_ == kCapacity) {
    ++dropped_;
    return false;
  }
  unsigned char* slot = slots_[(head_ + count_) % kCapacity];
  std::memset(slot, 0, kBufferBytes);
  std::memcpy(slot, report, length < kBufferBytes ? length : kBufferBytes);
  ++count_;
  return true;
}

// Delivers at most one report per clearing: whatever Push accepted leaves byte 1 or 2 nonzero,
// which ends the caller's loop until the program clears both.
bool ReportQueue::DeliverIfRead(volatile unsigned char* buffer) {
  if (count_ == 0 || buffer[1] != 0 || buffer[2] != 0) return false;
  const unsigned char* slot = slots_[head_];
  // Bytes 1 and 2 last: until they are written the buffer still reads as
  // read, and the program looks at it only after the event anyway.
  for (std::size_t i = 0; i < kBufferBytes; ++i)
    if (i != 1 && i != 2) buffer[i] = slot[i];
  buffer[2] = slot[2];
  buffer[1] = slot[1];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return true;
}

LinkRules::Init LinkRules::OnInit() const {
  switch (state_) {
    case State::Closed: return Init::TryOpen;
    case State::Open:
    case State::Reading: return Init::AlreadyOpen;
    case State::Ending: break;
  }
  return Init::StillEnding;
}

void LinkRules::Opened() {
  if (state_ == State::Closed) state_ = State::Open;
}

// Run and EndAtOnce both oblige the caller to finish with OnReaderEnded; a refused thread must
// leave the link alone.
LinkRules::Reader LinkRules::OnReaderStart() {
  if (state_ == State::Open) {
    state_ = State::Reading;
    return Reader::Run;
  }
  // Ending with no reader yet: a write failed between the open and now.
  if (state_ == State::Ending && !readerSeen_) {
    readerSeen_ = true;
    return Reader::EndAtOnce;
  }
  return Reader::Refuse;
}

bool LinkRules::OnWriteFailed() {
  if (!Writable()) return false;
  // Remembers whether a reader is there to close the link. If not, the next one to start gets
  // EndAtOnce and does it.
  readerSeen_ = state_ == State::Reading;
  state_ = State::Ending;
  return true;
}

// Changes nothing when a failed write has already moved the link to Ending.
void LinkRules::OnReadFailed() {
  if (state_ == State::Reading) {
    readerSeen_ = true;
    state_ = State::Ending;
  }
}

// True once per link, so the gone event is posted once; only from here can the link be opened
// again.
bool LinkRules::OnReaderEnded() {
  if (state_ != State::Ending && state_ != State::Reading) return false;
  state_ = State::Closed;
  readerSeen_ = false;
  return true;
}

}  // namespace kelvaro
