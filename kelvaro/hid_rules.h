// The real-device library's decisions, apart from the Win32 calls that feed
// them, so that they are tested natively: which HID interface is the handset,
// how a handset report is framed for the interface, which input report the
// program gets next, and how a link ends (once, by a failed read or write).
// No <windows.h> here; hid_device_win.cpp does the system calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvaro {

constexpr unsigned kReportId = 189;     // byte 0 of every handset report
constexpr unsigned kOutputBytes = 16;   // a handset report: commands and image blocks alike
constexpr unsigned kInputBytes = 8;     // what the program reads: id, type, 6 data bytes
constexpr std::size_t kBufferBytes = 64;  // EP1Return

// What SetupAPI and hid.dll told about one present HID interface.
struct HidInterface {
  bool attributes = false;  // HidD_GetAttributes answered
  unsigned vid = 0, pid = 0;
  bool caps = false;  // HidD_GetPreparsedData and HidP_GetCaps answered
  unsigned usagePage = 0, usage = 0;
  unsigned inputLength = 0, outputLength = 0;  // Windows' lengths: the report id byte included
  // The report ids its input and output reports declare, each once, in
  // order; 0 for reports of a device without report ids.
  std::vector<unsigned> inputIds, outputIds;
};

// How the handset's 16 bytes travel in the interface's output report.
// Windows counts a report id byte in every output report, also for a device
// without report ids, where it is 0; so only a report of 17 bytes or more
// carries all 16, and the marker 189 that begins a command is data either
// way (an image block begins with picture data).
enum class ReportLayout {
  None,         // no output report that can carry them
  ReportId189,  // output report 189 declared: 189, then the 16 bytes, padded
  NoReportIds,  // no report ids: 0, then the 16 bytes, padded
};
ReportLayout LayoutOf(const HidInterface& hid);
const char* LayoutName(ReportLayout layout);  // "report 189", "no report ids", "none"

// True when the interface has the reports that can carry the handset's:
// one of the two layouts, an output report of 17 bytes or more and an input
// report of at least 8.
bool CarriesHandsetReports(const HidInterface& hid);

// The interface to open among those present: the first with the ids whose
// reports carry the handset's, whatever comes before it (a handset's sound
// function brings HID collections of its own under the same ids). -1 when
// none; `reason` then says why, in one line (without the newline), naming
// each refused interface's usage, report lengths and report ids.
int ChooseInterface(const std::vector<HidInterface>& present, int vid, int pid, std::string* reason);

// One line naming every present interface ("HID: present: 845e:0001 usage
// 0001:0002 in 2 out 0 ids in 0 out none, ..."), traced with a refusal so
// that the reason can be checked against what the system offered.
std::string ListInterfaces(const std::vector<HidInterface>& present);

// The line traced when the handset's interface opens (without the newline):
// its ids, usage, lengths and layout, so that a first real device shows
// which layout it has.
std::string OpenedLine(const HidInterface& hid, ReportLayout layout);

// Frames a 16-byte handset report as the interface's output report of
// `outputLength` bytes into `out` (capacity `capacity`): the layout's first
// byte, then all 16 bytes, zero-padded. Returns the length to write, 0 when
// it cannot (no layout, a report shorter than 17 bytes or longer than the
// capacity).
std::size_t FrameOutputReport(const unsigned char* report16, ReportLayout layout, unsigned outputLength,
                              unsigned char* out, std::size_t capacity);

// Where the handset's own input report begins in what a read gave: at the
// report id byte, which is its 189 (report 189 declared), or one byte on
// when the byte after the id is the 189 that begins it (a device without
// report ids, whose first byte is Windows' 0). No report type is 189.
std::size_t HandsetInputStart(const unsigned char* report, std::size_t length);

// A reason traced once, not on every retry: true when it differs from the
// one traced last.
class OnceTrace {
 public:
  bool Changed(const std::string& reason) {
    if (reason == last_) return false;
    last_ = reason;
    return true;
  }
  void Reset() { last_.clear(); }

 private:
  std::string last_;
};

// Input reports on their way to the program. The program reads the exported
// buffer after event 1 and then clears its bytes 1 and 2; the next report
// goes in only then, so none is overwritten unread. Reports wait here in the
// meantime, in order; one that finds the queue full is dropped and counted.
// Used by the reading thread only.
class ReportQueue {
 public:
  static constexpr std::size_t kCapacity = 64;

  // Keeps a report (its first kBufferBytes bytes). A report whose type and
  // first data byte are both 0 is nothing the program reads (and would look
  // like a buffer already read): not kept. False when it was not kept.
  bool Push(const unsigned char* report, std::size_t length);
  // Moves the oldest report into `buffer` if the program has read what is
  // there; true when it did (the caller then posts event 1).
  bool DeliverIfRead(volatile unsigned char* buffer);
  std::size_t Size() const { return count_; }
  std::size_t Dropped() const { return dropped_; }
  void Clear() { head_ = count_ = dropped_ = 0; }

 private:
  unsigned char slots_[kCapacity][kBufferBytes] = {};
  std::size_t head_ = 0, count_ = 0, dropped_ = 0;
};

// The life of one link: InitHIDDev opens it, one StaticIO_Thread reads it,
// a failed read or write ends it, and the reader closes it and posts event 3,
// once. Callers hold the library's lock around every call.
class LinkRules {
 public:
  enum class State { Closed, Open, Reading, Ending };
  enum class Init { TryOpen, AlreadyOpen, StillEnding };
  enum class Reader { Run, EndAtOnce, Refuse };

  State Current() const { return state_; }
  // What InitHIDDev does: look for the device, answer 1 at once, or answer 0
  // while the last link's reader has not finished (its event 3 is coming).
  Init OnInit() const;
  void Opened();  // Closed -> Open
  // A StaticIO_Thread starts: it reads the open link; a link that a write
  // ended before the reader came is closed at once (event 3 all the same);
  // a second reader, or one with no link, returns without touching anything.
  Reader OnReaderStart();
  // True when this failure ended the link (the reader is to be woken).
  bool OnWriteFailed();
  void OnReadFailed();
  // The reader has closed the device: true when event 3 is to be posted.
  bool OnReaderEnded();
  bool Writable() const { return state_ == State::Open || state_ == State::Reading; }

 private:
  State state_ = State::Closed;
  bool readerSeen_ = false;  // while Ending: a reader of this link has started
};

}  // namespace kelvaro
