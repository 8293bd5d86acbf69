/*
 * Plays the device end of the handset's USB link in memory: 16-byte output reports come in, state
 * and a 1-bit picture are updated, and 8-byte input reports are queued to go back. Connect opens
 * the link and queues the firmware report, OnOutputReport feeds the image receiver or
 * HandleCommand, and WaitOutgoing hands out queued reports as they fall due. Control is the text
 * side, through which a test presses keys, upsets acknowledgements and reads pictures, counters
 * and the log. One mutex guards the state, queue, log and history; Log, QueueInput, CountIfAhead,
 * QueueAck, HandleCommand and StateLine expect it to be held already.
 */
#include "tools/handset_emu/emulator_core.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace hemu {

// CRC-16 with polynomial 0x1021, start value 0xFFFF and no final inversion. Each byte goes in
// lowest bit first while the register shifts left, so a routine that takes the highest bit first
// gives other results.
std::uint16_t ImageCrc16(const unsigned char* data, std::size_t length) {
  unsigned reg = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      // From 0xFFFF, a first data bit of 1 gives feedback 0 and leaves 0xFFFE; a 0 gives feedback
      // 1 and leaves 0xFFFE ^ 0x1021 = 0xEFDF.
      unsigned feedback = ((reg >> 15) ^ (data[i] >> bit)) & 1;
      reg = (reg << 1) & 0xFFFF;
      if (feedback) reg ^= 0x1021;
    }
  }
  return static_cast<std::uint16_t>(reg);
}

// Names must be lower case, because KeyCodeFromText lowers its input before comparing. The code is
// the byte PressKey puts in the key report.
const KeyDef kKeys[] = {
    {"1", "1", 0x31},          {"2", "2", 0x32},
    {"3", "3", 0x33},          {"4", "4", 0x34},
    {"5", "5", 0x35},          {"6", "6", 0x36},
    {"7", "7", 0x37},          {"8", "8", 0x38},
    {"9", "9", 0x39},          {"*", "*", 0x2A},
    {"0", "0", 0x30},          {"#", "#", 0x23},
    {"+", "+", 0x2B},          {"ok", "OK", 0x0D},
    {"up", "Up", 0x26},        {"down", "Down", 0x28},
    {"back", "Back", 0x08},    {"send", "Send", 0x0A},
    {"end", "End", 0x1B},      {"volup", "Vol+", 0x11},
    {"voldown", "Vol-", 0x12}, {"speaker", "Spk", 0x13},
    {"mute", "Mute", 0x14},    {"shortcut", "Fn", 0x15},
    {"contrastup", "Ctr+", 0x16}, {"contrastdown", "Ctr-", 0x17},
    {"mutereceived", "MuteR", 0x18}, {"back2", "Back2", 0x19},
    {"shortcut2", "Fn2", 0x1A},
};
const std::size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

static std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Accepts a number only when it fills the whole text; base 0 allows decimal, 0x hex and octal with
// a leading 0. On failure the output is left alone, and callers rely on that to keep their
// defaults.
static bool ParseLong(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (*end != 0) return false;
  *out = v;
  return true;
}

// Names win over numbers: "5" is the key 5 with code 0x35, while "0x05" is the raw code 5. Returns
// -1 for text that is neither.
int KeyCodeFromText(const std::string& text) {
  std::string name = Lower(text);
  for (std::size_t i = 0; i < kKeyCount; ++i)
    if (name == kKeys[i].name) return kKeys[i].code;
  // Raw codes: only numbers with a prefix or of more than one digit, so that
  // the digit keys keep their names.
  long v = 0;
  // "13" and "0x0d" both give 13. "08" is refused, since the leading 0 makes it octal and 8 is no
  // octal digit. Zero and values above 255 do not fit a key code.
  if (name.size() > 1 && ParseLong(name, &v) && v >= 1 && v <= 255) return static_cast<int>(v);
  return -1;
}

// ------------------------------------------------------------------ PNG
struct Crc32Table {
  // One entry per byte value: the CRC-32 remainder after eight shifts with the bit-reversed
  // polynomial, which lets Crc32 advance a byte at a time.
  std::uint32_t entry[256];
  Crc32Table() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[n] = c;
    }
  }
};

// The register starts with all bits set and is inverted at the end, as PNG requires; an empty
// input therefore gives 0.
static std::uint32_t Crc32(const unsigned char* data, std::size_t length) {
  static const Crc32Table table;  // built once, thread-safely
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) crc = table.entry[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

static void PutBe32(std::vector<unsigned char>* out, std::uint32_t v) {
  out->push_back(v >> 24);
  out->push_back((v >> 16) & 0xFF);
  out->push_back((v >> 8) & 0xFF);
  out->push_back(v & 0xFF);
}

// Writes length, type, data and checksum. The checksum covers type and data but not the length,
// hence the separate body. The type must have at least four characters.
static void PutChunk(std::vector<unsigned char>* out, const char* type, const std::vector<unsigned char>& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out->insert(out->end(), body.begin(), body.end());
  PutBe32(out, Crc32(body.data(), body.size()));
}

// Builds the PNG by hand with stored, uncompressed deflate blocks, so no compression library is
// needed. A scale below 1 is treated as 1; an upper limit is left to the caller. Dark pixels
// become black, the others white.
std::vector<unsigned char> PictureToPng(const unsigned char* picture, int scale) {
  if (scale < 1) scale = 1;
  const int w = kWidth * scale, h = kHeight * scale;
  std::vector<unsigned char> raw;  // filter byte 0 + one grey byte per pixel
  raw.reserve(static_cast<std::size_t>(h) * (w + 1));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) raw.push_back(PixelAt(picture, x / scale, y / scale) ? 0 : 255);
  }
  // The zlib header. The two bytes read as one big-endian number must be a multiple of 31: 0x7801
  // = 31 * 991.
  std::vector<unsigned char> z = {0x78, 0x01};
  std::size_t pos = 0;
  do {
    // A stored block holds at most 65535 bytes because its length field has 16 bits. A 128 x 64
    // picture at scale 3 has 192 * 385 = 73920 raw bytes, which makes blocks of 65535 and 8385.
    std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    bool last = pos + n == raw.size();
    // Bit 0 marks the final block and the two type bits stay 0 for "stored". Length and its
    // complement follow, low byte first: 8256 bytes give 40 20 BF DF.
    z.push_back(last ? 1 : 0);
    z.push_back(n & 0xFF);
    z.push_back(n >> 8);
    z.push_back(~n & 0xFF);
    z.push_back((~n >> 8) & 0xFF);
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the unpacked bytes, not over the blocks. It closes the zlib stream and is stored
  // high byte first, unlike the block lengths.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(&z, (b << 16) | a);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<unsigned char> ihdr;
  PutBe32(&ihdr, w);
  PutBe32(&ihdr, h);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
  PutChunk(&png, "IHDR", ihdr);
  PutChunk(&png, "IDAT", z);
  PutChunk(&png, "IEND", {});
  return png;
}

std::string PictureToText(const unsigned char* picture) {
  std::string text;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) text += PixelAt(picture, x, y) ? '#' : '.';
    text += '\n';
  }
  return text;
}

std::string ToHex(const unsigned char* data, std::size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

// An odd number of digits fails before the output is touched; a bad digit fails midway and leaves
// the bytes decoded so far. Empty text succeeds with no bytes, so callers that need data must
// check for that.
bool FromHex(const std::string& hex, std::vector<unsigned char>* out) {
  if (hex.size() % 2) return false;
  out->clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = hex[i + k];
      int d = (c >= '0' && c <= '9') ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out->push_back(static_cast<unsigned char>(v));
  }
  return true;
}

// Takes one complete line off the front of the pending text and strips its line ending, LF or
// CRLF. Without a newline it returns false and changes nothing, so a partial line can wait for
// more input; call it repeatedly to drain several lines.
bool TakeLine(std::string* pending, std::string* line) {
  std::size_t nl = pending->find('\n');
  if (nl == std::string::npos) return false;
  line->assign(*pending, 0, nl);
  pending->erase(0, nl + 1);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// ------------------------------------------------------------------ core
static std::uint64_t SteadyMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

constexpr std::size_t kLogLimit = 50000;
// Pictures beyond this count leave the history from the old end; historyDropped_ counts them so
// that the indices of the rest do not shift.
constexpr std::size_t kHistoryLimit = 256;

EmulatorCore::EmulatorCore() : EmulatorCore(SteadyMs) {}
// The clock sets when queued reports fall due, so a caller can supply its own. The time limit in
// WaitOutgoing still runs on the steady clock.
EmulatorCore::EmulatorCore(Clock clock) : clock_(std::move(clock)) {}

void EmulatorCore::SetChangeListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> g(mutex_);
  listener_ = std::move(listener);
}

// Must be called with the mutex free. The listener is copied under the lock but run outside it, so
// it may call Snapshot or Control; under the lock that would deadlock, as the mutex is not
// recursive.
void EmulatorCore::Notify() {
  std::function<void()> l;
  {
    std::lock_guard<std::mutex> g(mutex_);
    l = listener_;
  }
  if (l) l();
}

DeviceState EmulatorCore::Snapshot() const {
  std::lock_guard<std::mutex> g(mutex_);
  return state_;
}

// An entry is number:tag:HEX, plus :note when there is one. Tags are i for a queued input report,
// o for a command or check, d for image data and x for a withheld acknowledgement. Numbers keep
// rising when old entries fall out or the log is cleared, so gaps can be seen.
void EmulatorCore::Log(char tag, const unsigned char* data, std::size_t length, const char* note) {
  std::string e = std::to_string(++logSeq_) + ":" + tag + ":" + ToHex(data, length);
  if (note && *note) e += std::string(":") + note;
  log_.push_back(std::move(e));
  if (log_.size() > kLogLimit) log_.pop_front();
}

void EmulatorCore::RecordIds(int vid, int pid) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    state_.vid = vid;
    state_.pid = pid;
  }
  Notify();
}

// The ids are stored even when the link is refused, which happens while unplugged or already
// connected. The acknowledgement policy set through Control survives a reconnect.
bool EmulatorCore::Connect(int vid, int pid) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    state_.vid = vid;
    state_.pid = pid;
    if (!state_.plugged || state_.connected) return false;
    state_.connected = true;
    state_.connects++;
    rx_ = Rx::Idle;
    outgoing_.clear();
    for (auto& last : acknowledged_) last.clear();  // a new link starts from nothing
    // Input report type 4 carries the six firmware characters in bytes 2 to 7. It is queued after
    // the old queue was cleared, so it is the first report of the new link.
    unsigned char fw[8] = {kReportId, 4};
    std::memcpy(fw + 2, firmware_, 6);
    QueueInput(fw, false, 0);
  }
  Notify();
  return true;
}

void EmulatorCore::Disconnect() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    state_.connected = false;
    // An image still lacking blocks or its check report is counted as incomplete, since its
    // remainder cannot arrive on this link.
    if (rx_ != Rx::Idle) state_.incompleteImages++;
    rx_ = Rx::Idle;
    outgoing_.clear();
  }
  outputCv_.notify_all();
  Notify();
}

// Queues one 8-byte report to fall due after the delay in milliseconds. The log entry is made now,
// so log order is queueing order even when a delayed report leaves later.
void EmulatorCore::QueueInput(const unsigned char* report8, bool asMessage, std::uint64_t delay) {
  Outgoing o;
  o.kind = asMessage ? Outgoing::InputAsMessage : Outgoing::Input;
  o.due = clock_() + delay;
  std::memcpy(o.report, report8, 8);
  // Keep the queue ordered by due time; equal times keep their order.
  auto it = std::upper_bound(outgoing_.begin(), outgoing_.end(), o.due,
                             [](std::uint64_t due, const Outgoing& x) { return due < x.due; });
  // With entries due at 100 and 500, a new one due at 100 goes between them. A key pressed while
  // an acknowledgement is delayed can thus overtake it.
  outgoing_.insert(it, o);
  Log('i', report8, 8, asMessage ? "message" : "");
  outputCv_.notify_all();
}

// Counts a report that arrives while an earlier acknowledgement (type 2) is still in the queue, so
// the program sent it without having received that answer. Several waiting answers still add only
// one.
void EmulatorCore::CountIfAhead() {
  for (const Outgoing& o : outgoing_)
    if (o.kind == Outgoing::Input && o.report[1] == 2) {
      state_.ahead++;
      return;
    }
}

// Applies the acknowledgement policy to one accepted report and returns whether an answer was
// queued. The content is what makes two sends equal: the 16-byte report for commands, the whole
// picture buffer for images.
bool EmulatorCore::QueueAck(int opcode, const unsigned char* content, std::size_t length) {
  const unsigned char ack[8] = {kReportId, 2, 1};
  // Counted whatever the policy: what the program sent, not what it heard.
  if (opcode != 6) CountIfAhead();  // an image was looked at when its header came
  std::vector<unsigned char>& last = acknowledged_[opcode];
  // The comparison is with the last content that was answered, as it is stored only when an answer
  // is queued. A resend after a dropped answer is therefore not a repeat.
  if (last.size() == length && std::memcmp(last.data(), content, length) == 0) state_.repeats++;
  // Tested before the mode, so an ignored opcode does not use up a pending drop count.
  if (ignoredOpcodes_ & (1u << opcode)) {
    state_.acksDropped++;
    Log('x', ack, 8, "ignored");
    return false;
  }
  switch (ackMode_) {
    case AckMode::Drop:
      if (dropRemaining_ > 0) {
        dropRemaining_--;
        state_.acksDropped++;
        Log('x', ack, 8, "dropped");
        // With "ack drop 2", two answers are withheld; the second brings the count to 0 and
        // restores normal mode, so the third goes out.
        if (dropRemaining_ == 0) ackMode_ = AckMode::Normal;
        return false;
      }
      ackMode_ = AckMode::Normal;
      break;
    case AckMode::Delay:
      QueueInput(ack, false, static_cast<std::uint64_t>(delayMs_));
      state_.acksSent++;
      last.assign(content, content + length);
      return true;
    case AckMode::Duplicate:
      // The first of two copies; the second is queued after the switch, so one report raises
      // acks_sent by 2.
      QueueInput(ack, false, 0);
      state_.acksSent++;
      break;
    case AckMode::Normal:
      break;
  }
  QueueInput(ack, false, 0);
  state_.acksSent++;
  last.assign(content, content + length);
  return true;
}

// Receives one 16-byte report. An image moves the receiver from Idle to Blocks on its header, to
// Check once its data is complete, and back to Idle on the check report.
void EmulatorCore::OnOutputReport(const unsigned char r[16]) {
  bool imageDone = false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    state_.reports++;
    if (rx_ == Rx::Blocks) {
      // While blocks are expected, each report is picture data whatever its first bytes are, so a
      // command sent here would be swallowed. The copy cannot overrun, because the header check
      // allows only multiples of 16 up to kImageBytes; 1024 bytes take 64 reports.
      std::memcpy(rxBuffer_ + rxPos_, r, 16);
      rxPos_ += 16;
      if (rxPos_ >= rxLength_) rx_ = Rx::Check;
      Log('d', r, 16, "");
    } else if (rx_ == Rx::Check && r[0] == kReportId && r[1] == 9) {
      // Counted here because this path bypasses HandleCommand, which counts the other opcodes.
      state_.opcodeCounts[9]++;
      rx_ = Rx::Idle;
      // The sender's check covers its whole 1024-byte buffer, whatever the
      // length sent; bytes beyond a short image count as zero here.
      std::uint16_t want = static_cast<std::uint16_t>(r[2] | (r[3] << 8));
      std::uint16_t got = ImageCrc16(rxBuffer_, kImageBytes);
      bool ok = want == got && !rejectNextCrc_;
      // A forced rejection lasts for one check report and is used up even if that image had a
      // wrong checksum anyway.
      rejectNextCrc_ = false;
      if (ok) {
        // Only the newest entry is compared, so pictures A, A, B, A are kept as A, B, A.
        if (history_.empty() || std::memcmp(history_.back().data(), rxBuffer_, kImageBytes) != 0) {
          history_.emplace_back(rxBuffer_, rxBuffer_ + kImageBytes);
          if (history_.size() > kHistoryLimit) {
            history_.pop_front();
            historyDropped_++;
          }
        }
        std::memcpy(state_.picture, rxBuffer_, kImageBytes);
        state_.images++;
        imageDone = true;
        Log('o', r, 16, "crc-ok");
        QueueAck(6, rxBuffer_, kImageBytes);
      } else {
        // A failed check gets no answer, and the picture on show stays as it was.
        state_.crcFailures++;
        Log('o', r, 16, "crc-bad");
      }
    } else {
      if (rx_ == Rx::Check) {
        // Another report came instead of the check: the image is given up and the report is then
        // handled as a normal command, so a new image header can start over at once.
        state_.incompleteImages++;
        rx_ = Rx::Idle;
      }
      HandleCommand(r);
    }
  }
  if (imageDone) imageCv_.notify_all();
  Notify();
}

// Handles a report outside an image transfer. The opcode is range-checked first because it indexes
// opcodeCounts.
void EmulatorCore::HandleCommand(const unsigned char* r) {
  if (r[0] != kReportId || r[1] < 1 || r[1] > 10) {
    state_.strayReports++;
    Log('o', r, 16, "stray");
    return;
  }
  const int op = r[1];
  state_.opcodeCounts[op]++;
  // The header carries the length minus one, low byte first: FF 03 is 0x03FF, so 1024 bytes. A
  // length of 1000 is refused as no multiple of 16. For other opcodes these bytes mean something
  // else and the result goes unused.
  const int length = (r[4] | (r[5] << 8)) + 1;  // image header only
  const bool badLength = length > kImageBytes || length % 16 != 0;
  Log('o', r, 16, op == 9 ? "stray" : op == 6 && badLength ? "bad-length" : "");
  switch (op) {
    case 1:
      state_.keyTone = r[2];
      state_.keyToneMode = r[3];
      QueueAck(op, r, 16);
      break;
    case 2:
      // Backlight and buzzer commands change state without an acknowledgement.
      state_.backlight = r[2];
      break;
    case 3:
      state_.buzzer = r[2];
      if (r[2]) {
        // Time and frequencies are taken only when the buzzer is switched on; switching it off
        // keeps the last ones visible in the state.
        state_.buzzTime = r[3];
        state_.buzzFreq = r[4];
        state_.buzzFreq1 = r[5];
      }
      break;
    case 4:
      state_.mute = r[2];
      QueueAck(op, r, 16);
      break;
    case 5:
      state_.contrast = r[2];
      QueueAck(op, r, 16);
      break;
    case 6: {
      if (badLength) {
        // The receiver stays idle, so blocks sent after a refused header are read as commands.
        state_.badHeaders++;
        break;
      }
      // The program decided to send the image when it wrote the header; an
      // answer still here by its check report may just be a slow one.
      CountIfAhead();
      state_.imageParam1 = r[2];
      state_.imageParam2 = r[3];
      // Clears what an earlier image left behind; otherwise a short image would fail its checksum,
      // which runs over the full buffer.
      std::memset(rxBuffer_, 0, sizeof rxBuffer_);
      rxLength_ = length;
      rxPos_ = 0;
      rx_ = Rx::Blocks;
      break;
    }
    case 7:
      state_.speaker = r[2];
      QueueAck(op, r, 16);
      break;
    case 9:  // a check report with no image before it
      state_.strayReports++;
      break;
    default:  // 8 start, 10 stop: counted only
      break;
  }
}

// Takes the front report if it is due. The wait is 0 on success, -1 for an empty queue, else the
// milliseconds until the front is due. It locks the mutex itself, so the caller must not hold it.
bool EmulatorCore::PopDue(std::uint64_t now, Outgoing* out, long* waitMs) {
  std::lock_guard<std::mutex> g(mutex_);
  if (outgoing_.empty()) {
    *waitMs = -1;
    return false;
  }
  if (outgoing_.front().due > now) {
    *waitMs = static_cast<long>(outgoing_.front().due - now);
    return false;
  }
  *out = outgoing_.front();
  outgoing_.pop_front();
  *waitMs = 0;
  return true;
}

// Blocks until a report is due or the limit passes. The queue is tried before the deadline is
// tested, so a limit of 0 still polls once and a report due just at the end is delivered.
bool EmulatorCore::WaitOutgoing(Outgoing* out, int maxWaitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
  for (;;) {
    long wait = 0;
    if (PopDue(clock_(), out, &wait)) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    auto until = deadline;
    // With a limit of 100 ms and a report due in 40 ms, this sleeps for 40 ms at most and then
    // takes it.
    if (wait >= 0) until = std::min(until, now + std::chrono::milliseconds(wait));
    std::unique_lock<std::mutex> lock(mutex_);
    // The result is ignored because the loop looks at the queue again after any wake, whether by
    // timeout, notice or chance. The mutex is released during the sleep so that reports can be
    // queued.
    outputCv_.wait_until(lock, until);
  }
}

// Queues a single type 1 report with the key code; no release report follows. Fails when there is
// no link.
bool EmulatorCore::PressKey(unsigned char code) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (!state_.connected) return false;
    const unsigned char key[8] = {kReportId, 1, code};
    QueueInput(key, false, 0);
  }
  Notify();
  return true;
}

std::string EmulatorCore::StateLine() const {
  const DeviceState& s = state_;
  std::ostringstream o;
  o << "plugged=" << s.plugged << " connected=" << s.connected << " backlight=" << s.backlight
    << " buzzer=" << s.buzzer << " buzz_time=" << s.buzzTime << " buzz_freq=" << s.buzzFreq
    << " buzz_freq1=" << s.buzzFreq1 << " speaker=" << s.speaker << " mute=" << s.mute
    << " contrast=" << s.contrast << " keytone=" << s.keyTone << " keytone_mode=" << s.keyToneMode
    << " image_p1=" << s.imageParam1 << " image_p2=" << s.imageParam2 << " images=" << s.images
    << " crc_failures=" << s.crcFailures << " incomplete_images=" << s.incompleteImages
    << " bad_headers=" << s.badHeaders << " stray=" << s.strayReports << " reports=" << s.reports
    << " acks_sent=" << s.acksSent << " acks_dropped=" << s.acksDropped << " repeats=" << s.repeats
    << " ahead=" << s.ahead << " connects=" << s.connects
    << " vid=" << s.vid << " pid=" << s.pid;
  // Indexed by opcode; entry 0 is a filler because opcodes start at 1.
  static const char* names[11] = {"",        "keytone", "backlight", "buzzer",  "mute", "contrast",
                                  "imagebegin", "speaker", "start",  "imagecheck", "stop"};
  for (int op = 1; op <= 10; ++op) o << " op_" << names[op] << "=" << s.opcodeCounts[op];
  const char* mode = ackMode_ == AckMode::Normal ? "normal"
                     : ackMode_ == AckMode::Drop ? "drop"
                     : ackMode_ == AckMode::Delay ? "delay"
                                                  : "duplicate";
  // The ignored opcodes appear as a bit mask, so ignoring only opcode 6 shows 64. The firmware
  // text has no terminator, hence the explicit length of 6.
  o << " ack_mode=" << mode << " ack_ignored=" << ignoredOpcodes_ << " reject_crc=" << rejectNextCrc_
    << " firmware=" << std::string(reinterpret_cast<const char*>(firmware_), 6);
  return o.str();
}

// Runs one request line and returns one reply line that starts with OK or ERR. Commands and key
// names may be in either case.
std::string EmulatorCore::Control(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  if (w.empty()) return "ERR empty request";
  const std::string cmd = Lower(w[0]);
  // A missing word reads as empty text, which the number and key parsers reject, so most requests
  // need no separate count check.
  auto arg = [&](std::size_t i) { return i < w.size() ? w[i] : std::string(); };

  if (cmd == "ping") return "OK pong";
  if (cmd == "state") {
    std::lock_guard<std::mutex> g(mutex_);
    return "OK " + StateLine();
  }
  if (cmd == "press") {
    int code = KeyCodeFromText(arg(1));
    if (code < 0) return "ERR unknown key " + arg(1);
    return PressKey(static_cast<unsigned char>(code)) ? "OK" : "ERR not connected";
  }
  if (cmd == "keys") {
    std::string s = "OK";
    // Appended piece by piece: `" " + std::string(...)` draws a false
    // -Wrestrict from GCC 12's x86_64 string inlining.
    for (std::size_t i = 0; i < kKeyCount; ++i) {
      s += ' ';
      s += kKeys[i].name;
      s += '=';
      s += std::to_string(kKeys[i].code);
    }
    return s;
  }
  if (cmd == "plug" || cmd == "unplug") {
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Plugging in only allows a later Connect. Unplugging a live link leaves it marked connected
      // until Disconnect is called; the queued Unplug entry carries the news.
      state_.plugged = cmd == "plug";
      if (!state_.plugged && state_.connected) {
        // Dropped acknowledgements and keys would never arrive on a real
        // device either: the unplug goes out first.
        outgoing_.clear();
        Outgoing o;
        o.kind = Outgoing::Unplug;
        // Zero makes it due at once and keeps it in front, since later entries are placed after
        // equal or smaller times.
        o.due = 0;
        outgoing_.push_front(o);
        outputCv_.notify_all();
      }
    }
    Notify();
    return "OK";
  }
  if (cmd == "ack") {
    std::string mode = Lower(arg(1));
    long n = 0;
    std::lock_guard<std::mutex> g(mutex_);
    if (mode == "normal") {
      ackMode_ = AckMode::Normal;
      // Normal also lifts the ignored opcodes, which the other modes leave as they are. Answers
      // already queued are not affected by a change of mode.
      ignoredOpcodes_ = 0;
    } else if (mode == "ignore" && ParseLong(arg(2), &n) && n >= 1 && n <= 10) {
      // Only this opcode goes unanswered (6: images); the mode stays.
      ignoredOpcodes_ |= 1u << n;
    } else if (mode == "accept" && ParseLong(arg(2), &n) && n >= 1 && n <= 10) {
      ignoredOpcodes_ &= ~(1u << n);
    } else if (mode == "drop" && ParseLong(arg(2), &n) && n > 0) {
      ackMode_ = AckMode::Drop;
      dropRemaining_ = n;
    } else if (mode == "delay" && ParseLong(arg(2), &n) && n >= 0) {
      ackMode_ = AckMode::Delay;
      delayMs_ = n;
    } else if (mode == "duplicate") {
      ackMode_ = AckMode::Duplicate;
    } else {
      return "ERR usage: ack normal | drop N | delay MS | duplicate | ignore OP | accept OP";
    }
    return "OK";
  }
  if (cmd == "reject-crc") {
    std::lock_guard<std::mutex> g(mutex_);
    rejectNextCrc_ = true;
    return "OK";
  }
  if (cmd == "picture") {
    std::lock_guard<std::mutex> g(mutex_);
    if (w.size() < 2) return "OK " + ToHex(state_.picture, kImageBytes);
    // An earlier picture: index into every distinct picture shown since the
    // start (or the last reset-counters); negative counts from the newest.
    long index = 0;
    if (!ParseLong(arg(1), &index)) return "ERR usage: picture [INDEX]";
    long total = static_cast<long>(history_.size()) + historyDropped_;
    if (index < 0) index += total;
    // After 300 pictures, 256 are held and 44 dropped: indices 44 to 299 work, -1 means 299 in
    // slot 255, and -300 becomes 0 and is refused.
    if (index < historyDropped_ || index >= total) return "ERR no picture " + arg(1);
    const auto& p = history_[static_cast<std::size_t>(index - historyDropped_)];
    return "OK " + ToHex(p.data(), p.size());
  }
  if (cmd == "history") {
    std::lock_guard<std::mutex> g(mutex_);
    return "OK " + std::to_string(history_.size() + historyDropped_);
  }
  if (cmd == "text") {  // rows separated by '/'
    std::string t;
    {
      std::lock_guard<std::mutex> g(mutex_);
      t = PictureToText(state_.picture);
    }
    // A reply must stay on one line, so the row ends cannot remain newlines.
    std::replace(t.begin(), t.end(), '\n', '/');
    return "OK " + t;
  }
  if (cmd == "png") {
    if (w.size() < 2) return "ERR usage: png PATH [SCALE]";
    // The path is the rest of the line after the command (it may hold spaces),
    // unless the last word is a scale.
    long scale = 1;
    std::string path = line.substr(line.find(w[1]));
    // "png out dir/a.png 3" gives the path "out dir/a.png" and scale 3. With a single word after
    // the command, that word is the path even if it is a number.
    if (w.size() > 2 && ParseLong(w.back(), &scale)) path = path.substr(0, path.rfind(w.back()));
    while (!path.empty() && (path.back() == ' ' || path.back() == '\r')) path.pop_back();
    if (scale < 1 || scale > 16) return "ERR scale must be 1..16";
    // Copied so that encoding and disk writes run without the lock and do not hold up incoming
    // reports.
    unsigned char pic[kImageBytes];
    {
      std::lock_guard<std::mutex> g(mutex_);
      std::memcpy(pic, state_.picture, kImageBytes);
    }
    std::vector<unsigned char> png = PictureToPng(pic, static_cast<int>(scale));
    std::ofstream f(path, std::ios::binary);
    if (!f) return "ERR cannot write " + path;
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return f ? "OK " + std::to_string(png.size()) : "ERR cannot write " + path;
  }
  if (cmd == "wait-image") {
    long timeout = 0, after = -1;
    if (!ParseLong(arg(1), &timeout) || timeout < 0) return "ERR usage: wait-image TIMEOUT_MS [AFTER_COUNT]";
    std::unique_lock<std::mutex> lock(mutex_);
    // Without a count, only an image arriving from now on ends the wait. A caller that passes the
    // count it saw earlier cannot miss one: with 4 given and 5 received, the reply is immediate.
    // Resent identical pictures count too.
    if (!ParseLong(arg(2), &after)) after = state_.images;
    bool ok = imageCv_.wait_for(lock, std::chrono::milliseconds(timeout),
                                [&] { return state_.images > after; });
    return (ok ? "OK images=" : "ERR timeout images=") + std::to_string(state_.images);
  }
  if (cmd == "log") {
    long n = 200;
    if (w.size() > 1 && !ParseLong(arg(1), &n)) return "ERR usage: log [N]";
    std::lock_guard<std::mutex> g(mutex_);
    // Takes the newest entries, oldest of them first; a negative number gives none.
    std::size_t count = std::min<std::size_t>(log_.size(), static_cast<std::size_t>(std::max(0L, n)));
    std::string s = "OK " + std::to_string(count);
    for (std::size_t i = log_.size() - count; i < log_.size(); ++i) s += " " + log_[i];
    return s;
  }
  if (cmd == "log-clear") {
    std::lock_guard<std::mutex> g(mutex_);
    log_.clear();
    return "OK";
  }
  if (cmd == "reset-counters") {
    std::lock_guard<std::mutex> g(mutex_);
    // Starts from defaults and copies back what should survive, so a new DeviceState field
    // restarts unless it is added here. The queue, the acknowledgement policy and the log
    // numbering are not touched.
    DeviceState fresh;
    fresh.plugged = state_.plugged;
    fresh.connected = state_.connected;
    fresh.vid = state_.vid;
    fresh.pid = state_.pid;
    std::memcpy(fresh.picture, state_.picture, kImageBytes);
    // device state stays; only the counters restart
    fresh.backlight = state_.backlight;
    fresh.buzzer = state_.buzzer;
    fresh.buzzTime = state_.buzzTime;
    fresh.buzzFreq = state_.buzzFreq;
    fresh.buzzFreq1 = state_.buzzFreq1;
    fresh.speaker = state_.speaker;
    fresh.mute = state_.mute;
    fresh.contrast = state_.contrast;
    fresh.keyTone = state_.keyTone;
    fresh.keyToneMode = state_.keyToneMode;
    state_ = fresh;
    // Without this, the first resend after a reset would count as a repeat of something sent
    // before it.
    for (auto& last : acknowledged_) last.clear();
    log_.clear();
    history_.clear();
    historyDropped_ = 0;
    return "OK";
  }
  if (cmd == "firmware") {
    // Exactly six, because the copy below and the firmware report both use six bytes. The new text
    // is sent at the next Connect, not now.
    if (arg(1).size() != 6) return "ERR firmware text must have 6 characters";
    std::lock_guard<std::mutex> g(mutex_);
    std::memcpy(firmware_, arg(1).data(), 6);
    return "OK";
  }
  if (cmd == "input" || cmd == "input-message") {
    std::vector<unsigned char> bytes;
    if (!FromHex(arg(1), &bytes) || bytes.empty() || bytes.size() > 8) return "ERR usage: " + cmd + " HEX (1..8 bytes)";
    // Shorter input is padded with zeros to the fixed 8 bytes. The caller supplies the report id
    // as the first byte; nothing is added here.
    unsigned char r[8] = {};
    std::memcpy(r, bytes.data(), bytes.size());
    std::lock_guard<std::mutex> g(mutex_);
    if (!state_.connected) return "ERR not connected";
    QueueInput(r, cmd == "input-message", 0);
    return "OK";
  }
  if (cmd == "quit") {
    quit_ = true;
    return "OK";
  }
  return "ERR unknown request " + w[0];
}

}  // namespace hemu
