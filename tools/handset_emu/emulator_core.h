// The handset emulator's device logic, free of any window or socket: it takes
// the output reports the library forwards, assembles and checks images, keeps
// the state a real handset would show (backlight, buzzer, loudspeaker, mute,
// contrast, key tone, the picture), decides which input reports go back and
// when (acknowledgements under a test-chosen policy, key presses, the
// firmware report), and answers the text requests of the control channel.
//
// One EmulatorCore is shared by the device connection, the control clients and
// the window; every public member takes the core's own lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hemu {

constexpr int kImageBytes = 1024;  // 8 pages x 128 columns
constexpr int kWidth = 128, kHeight = 64;
constexpr unsigned char kReportId = 0xBD;

// CRC-16 of the image check report: register 0xFFFF, each byte's bits from
// bit 0 upwards, polynomial 0x1021, no final xor.
std::uint16_t ImageCrc16(const unsigned char* data, std::size_t length);

// The keypad: control-channel name, button label, raw code sent in a key report.
struct KeyDef {
  const char* name;
  const char* label;
  unsigned char code;
};
extern const KeyDef kKeys[];
extern const std::size_t kKeyCount;
// Name (case-insensitive), or a number such as 0x31 or 49; -1 when unknown.
int KeyCodeFromText(const std::string& text);

// Pixel (x, y) of a page-layout picture: 1 = dark.
inline bool PixelAt(const unsigned char* picture, int x, int y) {
  return (picture[(y / 8) * kWidth + x] >> (y % 8)) & 1;
}

// PNG of a page-layout picture, 8-bit grey, dark pixels black, each pixel
// drawn as scale x scale. Stored (uncompressed) deflate blocks.
std::vector<unsigned char> PictureToPng(const unsigned char* picture, int scale = 1);
// 64 lines of 128 characters, '#' dark and '.' light.
std::string PictureToText(const unsigned char* picture);
std::string ToHex(const unsigned char* data, std::size_t length);
bool FromHex(const std::string& hex, std::vector<unsigned char>* out);
// Moves the first whole line of `pending` (up to its '\n') into `line`,
// without its end ("\n" or "\r\n"); false while no line is complete. The
// control channels read their requests this way.
bool TakeLine(std::string* pending, std::string* line);

enum class AckMode { Normal, Drop, Delay, Duplicate };

// What the handset shows and has counted; a snapshot is taken under the lock.
struct DeviceState {
  bool plugged = true;
  bool connected = false;
  int backlight = 0;
  int buzzer = 0, buzzTime = 0, buzzFreq = 0, buzzFreq1 = 0;
  int speaker = 0;
  int mute = 0;
  int contrast = -1;  // -1 until the first contrast report
  int keyTone = 0, keyToneMode = 0;
  int imageParam1 = 0, imageParam2 = 0;
  int vid = -1, pid = -1;  // last ids from the library
  // counters
  long reports = 0;           // every output report, data blocks included
  long images = 0;            // images accepted (valid check report)
  long crcFailures = 0;       // check reports whose CRC did not match (or rejected)
  long incompleteImages = 0;  // headers not followed by all blocks and a check
  long badHeaders = 0;        // image headers with an impossible length
  long strayReports = 0;      // unknown opcodes, stray check reports, wrong id
  long acksSent = 0, acksDropped = 0;
  // Acknowledged reports (whole images, opcodes 1, 4, 5, 7) that repeat,
  // byte for byte, the last one of their kind that the handset acknowledged:
  // sent again while its answer was on its way, or asked for again on purpose
  // (a reset's contrast). Each that is answered is one answer more than the
  // program has reports waiting for.
  long repeats = 0;
  // Acknowledged reports that came while the answer to an earlier one had not
  // yet left the handset: the program went on before that answer, on one
  // that was not this report's.
  long ahead = 0;
  long connects = 0;
  long opcodeCounts[11] = {};  // by opcode 0..10 (0 unused)
  unsigned char picture[kImageBytes] = {};
};

// An item for the device connection to send.
struct Outgoing {
  enum Kind { Input, InputAsMessage, Unplug } kind = Input;
  std::uint64_t due = 0;  // clock time in ms
  unsigned char report[8] = {};
};

class EmulatorCore {
 public:
  using Clock = std::function<std::uint64_t()>;  // milliseconds, monotonic
  EmulatorCore();
  explicit EmulatorCore(Clock clock);

  // ---- device side
  // A library asks to open the handset; false while unplugged. The ids are
  // recorded either way. On success the firmware report is queued.
  bool Connect(int vid, int pid);
  void RecordIds(int vid, int pid);
  // The device connection has ended (either side).
  void Disconnect();
  void OnOutputReport(const unsigned char report[16]);
  // Next item due at `now`, if any; else `*waitMs` is how long until one is
  // (or -1 when the queue is empty).
  bool PopDue(std::uint64_t now, Outgoing* out, long* waitMs);
  // Blocks for at most `maxWaitMs` real milliseconds until an item is due.
  bool WaitOutgoing(Outgoing* out, int maxWaitMs);

  // ---- control side: one request line in, one answer line out ("OK ..."
  // or "ERR ..."). "wait-image" blocks for up to its timeout.
  std::string Control(const std::string& line);
  bool QuitRequested() const { return quit_; }

  // ---- window side
  DeviceState Snapshot() const;
  bool PressKey(unsigned char code);  // false when no library is connected
  // Called (without the lock) after anything visible changed.
  void SetChangeListener(std::function<void()> listener);

 private:
  enum class Rx { Idle, Blocks, Check };
  void QueueInput(const unsigned char* report8, bool asMessage, std::uint64_t delay);
  // Opcode 6 for a whole image, whose `content` is the picture (else the
  // report). False when the policy kept the answer back.
  bool QueueAck(int opcode, const unsigned char* content, std::size_t length);
  // An acknowledged report begins (a command, an image's header): counted in
  // `ahead` when an answer has not yet left the handset.
  void CountIfAhead();
  void HandleCommand(const unsigned char* r);
  void Log(char tag, const unsigned char* data, std::size_t length, const char* note);
  void Notify();
  std::string StateLine() const;

  Clock clock_;
  mutable std::mutex mutex_;
  std::condition_variable outputCv_, imageCv_;
  std::function<void()> listener_;
  DeviceState state_;
  std::deque<Outgoing> outgoing_;
  // image reception
  Rx rx_ = Rx::Idle;
  unsigned char rxBuffer_[kImageBytes] = {};
  int rxLength_ = 0, rxPos_ = 0;
  // acknowledgement policy
  AckMode ackMode_ = AckMode::Normal;
  long dropRemaining_ = 0;
  long delayMs_ = 0;
  unsigned ignoredOpcodes_ = 0;  // bit n: never acknowledge opcode n
  // the last report of each acknowledged opcode that was answered (6: the picture)
  std::vector<unsigned char> acknowledged_[11];
  bool rejectNextCrc_ = false;
  unsigned char firmware_[6] = {'1', '.', '2', '.', '0', '3'};
  // distinct pictures in the order shown (bounded; the oldest go first)
  std::deque<std::vector<unsigned char>> history_;
  long historyDropped_ = 0;
  // report log (bounded)
  std::deque<std::string> log_;
  long logSeq_ = 0;
  bool quit_ = false;
};

}  // namespace hemu
