// The handset report protocol.
//
// Every output report is 16 bytes, zero-filled, report id 189 in byte 0 and
// the opcode in byte 1 (image data blocks excepted: they are raw picture
// bytes). The handset acknowledges images and the mute, key tone, speaker and
// contrast commands; a command stays raised in its slot until its
// acknowledgement arrives, because the library tells us nothing about
// delivery. An acknowledgement does not say what it answers, so only one
// acknowledged report is out at a time, and it goes out again only when its
// answer has not come within kAckWaitMs: a report sent again while its
// answer is on its way would bring a second answer, which would clear the
// next report's slot before that report's own answer came.
#include "handset/protocol.h"

#include <cstring>

#include "app/shared_state.h"
#include "core/text.h"
#include "platform/platform.h"
#include "skype/skype_state.h"
#include "ui/ui_state.h"

namespace tl {

namespace {

constexpr int kContrastMin = 8;
constexpr int kContrastMax = 56;

void Write(unsigned char* report) {
  Sys.handset->WriteReport(report);
}

void Command(unsigned char* report, unsigned char opcode, unsigned char p2 = 0, unsigned char p3 = 0,
             unsigned char p4 = 0, unsigned char p5 = 0) {
  std::memset(report, 0, 16);
  report[0] = kReportId;
  report[1] = opcode;
  report[2] = p2;
  report[3] = p3;
  report[4] = p4;
  report[5] = p5;
}

unsigned char Low(unsigned v) { return static_cast<unsigned char>(v & 0xFF); }

int ClampContrast(int v) { return v < kContrastMin ? kContrastMin : v > kContrastMax ? kContrastMax : v; }

}  // namespace

std::uint16_t ReportCrc16(const unsigned char* data, std::size_t length) {
  std::uint16_t reg = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned byte = data[i];
    // The handset feeds each byte least significant bit first into an
    // unreflected CCITT register.
    for (int bit = 0; bit < 8; ++bit) {
      unsigned feedback = ((reg >> 15) ^ (byte >> bit)) & 1u;
      reg = static_cast<std::uint16_t>(reg << 1);
      if (feedback) reg ^= 0x1021;
    }
  }
  return reg;
}

namespace {

// The report of a command kind (image blocks aside) from the values as they
// are now; changes nothing. A contrast step is encoded with the level it
// has already been stepped to.
void Encode(HandsetCommandKind kind, int a, int b, int c, unsigned char* report) {
  switch (kind) {
    case CMD_KEY_TONE_ON: {
      int ring = Handset.KeyPress_Ring.load();
      Command(report, OP_KEY_TONE, 1, ring == 1 ? 1 : ring == 0 ? 2 : 0);
      break;
    }
    case CMD_KEY_TONE_OFF: Command(report, OP_KEY_TONE, 0); break;
    case CMD_BACKLIGHT_ON: Command(report, OP_BACKLIGHT, 1); break;
    case CMD_BACKLIGHT_OFF: Command(report, OP_BACKLIGHT, 0); break;
    case CMD_BUZZER_ON:
      Command(report, OP_BUZZER, 1, Low(Handset.Buzz_Time.load()), Low(Handset.Buzz_Freq.load()),
              Low(Handset.Buzz_Freq1.load()));
      break;
    case CMD_BUZZER_OFF: Command(report, OP_BUZZER, 0); break;
    case CMD_MUTE_OFF: Command(report, OP_MUTE, 0); break;
    case CMD_MUTE_ON: Command(report, OP_MUTE, 1); break;
    case CMD_CONTRAST_UP:
    case CMD_CONTRAST_DOWN:
      Command(report, OP_CONTRAST, Low(static_cast<unsigned>(App.ContrastLevel.load())));
      break;
    case CMD_CONTRAST_SET:
      // The clamp shapes only what travels; the stored level is left alone.
      Command(report, OP_CONTRAST, static_cast<unsigned char>(ClampContrast(a)));
      break;
    case CMD_SPEAKER_ON: Command(report, OP_SPEAKER, 1); break;
    case CMD_SPEAKER_OFF: Command(report, OP_SPEAKER, 0); break;
    case CMD_IMAGE_BEGIN: {
      unsigned last = static_cast<unsigned>(a - 1);
      Command(report, OP_IMAGE_BEGIN, Low(static_cast<unsigned>(b)), Low(static_cast<unsigned>(c)), Low(last),
              Low(last >> 8));
      break;
    }
    case CMD_IMAGE_CHECK: {
      std::uint16_t crc = ReportCrc16(Handset.ImageBuffer, kImageBytes);
      Command(report, OP_IMAGE_CHECK, Low(crc), Low(crc >> 8u));
      break;
    }
    case CMD_SEND_START: Command(report, OP_START); break;
    case CMD_SEND_STOP: Command(report, OP_STOP); break;
    case CMD_IMAGE_BLOCKS: break;
  }
}

// Sends one command (or the image blocks); the report sent goes to `sent`
// when given.
void Send(HandsetCommandKind kind, int a, int b, int c, unsigned char* sent) {
  if (kind == CMD_IMAGE_BLOCKS) {
    // Never more blocks than the buffer holds, whatever length was stored.
    int blocks = a > 0 ? a / 16 : 0;
    if (blocks > kImageBytes / 16) blocks = kImageBytes / 16;
    for (int k = 0; k < blocks; ++k) {
      unsigned char block[16];
      std::memcpy(block, Handset.ImageBuffer + 16 * k, 16);
      Write(block);
    }
  } else {
    if (kind == CMD_CONTRAST_UP && App.ContrastLevel < kContrastMax) ++App.ContrastLevel;
    if (kind == CMD_CONTRAST_DOWN && App.ContrastLevel > kContrastMin) --App.ContrastLevel;
    unsigned char report[16];
    Encode(kind, a, b, c, report);
    if (sent) std::memcpy(sent, report, 16);
    Write(report);
  }
  Ui.RenderBusy = 0;
}

}  // namespace

void SendHandsetCommand(HandsetCommandKind kind, int a, int b, int c) { Send(kind, a, b, c, nullptr); }

void SendImageTransfer() {
  SendHandsetCommand(CMD_IMAGE_BEGIN, Handset.ImageLength, Handset.ImageParam1, Handset.ImageParam2);
  // The handset needs a moment after the header before the first block.
  Sys.clock->SleepMs(1);
  SendHandsetCommand(CMD_IMAGE_BLOCKS, Handset.ImageLength);
  SendHandsetCommand(CMD_IMAGE_CHECK);
}

bool SubmitImage(const unsigned char* source, int length, int p1, int p2) {
  if (Handset.AckedImageValid && Handset.AckedImageLength == length && Handset.AckedImageParam1 == p1 &&
      Handset.AckedImageParam2 == p2 && std::memcmp(Handset.AckedImage, source, kImageBytes) == 0)
    return false;
  std::memcpy(Handset.ImageBuffer, source, kImageBytes);
  Handset.ImageLength = length;
  Handset.ImageParam1 = static_cast<std::uint8_t>(p1);
  Handset.ImageParam2 = static_cast<std::uint8_t>(p2);
  Handset.ImagePending = 1;
  Handset.ImageBusy = 1;
  return true;
}

namespace {

// What each command slot would send now.
HandsetCommandKind KeyToneKind() { return Handset.KeyToneOn ? CMD_KEY_TONE_ON : CMD_KEY_TONE_OFF; }
HandsetCommandKind MuteKind() { return App.MicOn ? CMD_MUTE_OFF : CMD_MUTE_ON; }
HandsetCommandKind SpeakerKind() { return Handset.SpeakerOn ? CMD_SPEAKER_ON : CMD_SPEAKER_OFF; }
HandsetCommandKind ContrastKind() {
  if (Handset.ContrastAbsolute) return CMD_CONTRAST_SET;
  return Handset.ContrastUp ? CMD_CONTRAST_UP : CMD_CONTRAST_DOWN;
}

// True when the acknowledged report still is what the slot asks for, or the
// slot sent none that was kept (its flags were raised by other means).
bool StillAsked(HandsetCommandKind kind, const unsigned char* sent) {
  if (sent[0] != kReportId) return true;
  unsigned char now[16];
  Encode(kind, App.ContrastLevel, 0, 0, now);
  return std::memcmp(now, sent, 16) == 0;
}

// Clears a command slot for its acknowledgement; a value changed meanwhile
// keeps the request, so that it goes out next.
void Acknowledged(std::atomic<std::uint8_t>& request, std::uint8_t& awaiting, HandsetCommandKind kind,
                  const unsigned char* sent) {
  awaiting = 0;
  if (StillAsked(kind, sent)) request = 0;
}

}  // namespace

void HandleAck() {
  Handset.AckOwed = 0;
  if (Handset.ImageAwaitingAck) {
    std::memcpy(Handset.AckedImage, Handset.ImageBuffer, kImageBytes);
    Handset.AckedImageLength = Handset.ImageLength;
    Handset.AckedImageParam1 = Handset.ImageParam1;
    Handset.AckedImageParam2 = Handset.ImageParam2;
    Handset.AckedImageValid = 1;
    Handset.ImagePending = 0;
    Handset.ImageAwaitingAck = 0;
    Handset.ImageBusy = 0;
  } else if (Handset.KeyToneAwaitingAck) {
    Acknowledged(Handset.KeyToneRequest, Handset.KeyToneAwaitingAck, KeyToneKind(), Handset.KeyToneSent);
  } else if (Handset.MuteAwaitingAck) {
    Acknowledged(Handset.MuteRequest, Handset.MuteAwaitingAck, MuteKind(), Handset.MuteSent);
  } else if (Handset.SpeakerAwaitingAck) {
    Acknowledged(Handset.SpeakerRequest, Handset.SpeakerAwaitingAck, SpeakerKind(), Handset.SpeakerSent);
  } else if (Handset.ContrastAwaitingAck) {
    Acknowledged(Handset.ContrastRequest, Handset.ContrastAwaitingAck, ContrastKind(), Handset.ContrastSent);
  }
  // An acknowledgement nobody awaits is dropped.
}

void LinkReset() {
  // The frame's device-up step calls this without StateLock while the UI loop
  // may be in the middle of a pass (serving the image slot, drawing the call
  // texts below): take the lock here, so the reset lands between two passes.
  StateGuard guard(StateLock);
  Handset.ImagePending = 0;
  Handset.ImageAwaitingAck = 0;
  Handset.ImageBusy = 0;
  // The picture drawn for the old link may not have gone out: a redraw must
  // not wait for it.
  Ui.RenderBusy = 0;
  // The new screen shows nothing of ours, so no picture counts as shown.
  Handset.AckedImageValid = 0;
  // A new link: nothing of the last one will answer. A command that awaited
  // an answer keeps its request and goes out again on the new link; an
  // answer the old one still delivers finds nobody awaiting it and is dropped.
  Handset.AckOwed = 0;
  Handset.KeyToneAwaitingAck = 0;
  Handset.MuteAwaitingAck = 0;
  Handset.SpeakerAwaitingAck = 0;
  Handset.ContrastAwaitingAck = 0;
  // A new device starts dark and silent: what the mirrors say was sent to
  // the old one goes out again when due.
  Handset.BacklightOn = 0;
  Handset.BuzzerOn = 0;
  Ui.LogoShown = 0;
  Handset.ContrastRequest = 1;
  Handset.ContrastAbsolute = 1;
  Ui.RedrawRequest = 1;
  TextCopy(Model.CallStatusText[0], u"SUCCESSFUL           ");
  TextCopy(Model.CallPartnerName[0], u"                         ");
}

namespace {

// An acknowledged report may go out when no acknowledgement is owed, or when
// the one owed has had its time and counts as lost.
bool AckWaitOver() {
  return !Handset.AckOwed || Sys.clock->TickMs() - Handset.AckSentMs >= kAckWaitMs;
}

void AwaitAck(std::uint8_t& awaiting) {
  awaiting = 1;
  Handset.AckOwed = 1;
  Handset.AckSentMs = Sys.clock->TickMs();
}

// A command slot's turn: its command goes out unless the acknowledgement
// owed holds it back.
void ServeAcknowledged(HandsetCommandKind kind, unsigned char* sent, std::uint8_t& awaiting) {
  if (!AckWaitOver()) return;
  Send(kind, App.ContrastLevel, 0, 0, sent);
  AwaitAck(awaiting);
}

}  // namespace

bool ServeImageSlot() {
  if (!Handset.ImageBusy) return false;
  if (Handset.ImagePending && AckWaitOver()) {
    SendImageTransfer();
    AwaitAck(Handset.ImageAwaitingAck);
  }
  return true;
}

void ServeCommandSlot() {
  // While an image is in flight it is the only thing that goes out.
  if (Handset.ImageBusy) return;
  if (Handset.MuteRequest) {
    ServeAcknowledged(MuteKind(), Handset.MuteSent, Handset.MuteAwaitingAck);
  } else if (Handset.StartRequest) {
    SendHandsetCommand(CMD_SEND_START);
    Handset.StartRequest = 0;
  } else if (Handset.KeyToneRequest) {
    ServeAcknowledged(KeyToneKind(), Handset.KeyToneSent, Handset.KeyToneAwaitingAck);
  } else if (Handset.SpeakerRequest) {
    ServeAcknowledged(SpeakerKind(), Handset.SpeakerSent, Handset.SpeakerAwaitingAck);
  } else if (Handset.ContrastRequest) {
    ServeAcknowledged(ContrastKind(), Handset.ContrastSent, Handset.ContrastAwaitingAck);
  }
}

}  // namespace tl
