// The handset report protocol.
//
// Every output report is 16 bytes, zero-filled, report id 189 in byte 0 and
// the opcode in byte 1 (image data blocks excepted: they are raw picture
// bytes). The handset acknowledges images and the mute, key tone, speaker and
// contrast commands; a command stays raised in its slot and goes out again on
// every loop pass until its acknowledgement arrives, because the library tells
// us nothing about delivery.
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

void Command(unsigned char opcode, unsigned char p2 = 0, unsigned char p3 = 0, unsigned char p4 = 0,
             unsigned char p5 = 0) {
  unsigned char report[16] = {};
  report[0] = kReportId;
  report[1] = opcode;
  report[2] = p2;
  report[3] = p3;
  report[4] = p4;
  report[5] = p5;
  Write(report);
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

void SendHandsetCommand(HandsetCommandKind kind, int a, int b, int c) {
  switch (kind) {
    case CMD_KEY_TONE_ON: {
      int ring = Handset.KeyPress_Ring.load();
      Command(OP_KEY_TONE, 1, ring == 1 ? 1 : ring == 0 ? 2 : 0);
      break;
    }
    case CMD_KEY_TONE_OFF: Command(OP_KEY_TONE, 0); break;
    case CMD_BACKLIGHT_ON: Command(OP_BACKLIGHT, 1); break;
    case CMD_BACKLIGHT_OFF: Command(OP_BACKLIGHT, 0); break;
    case CMD_BUZZER_ON:
      Command(OP_BUZZER, 1, Low(Handset.Buzz_Time.load()), Low(Handset.Buzz_Freq.load()),
              Low(Handset.Buzz_Freq1.load()));
      break;
    case CMD_BUZZER_OFF: Command(OP_BUZZER, 0); break;
    case CMD_MUTE_OFF: Command(OP_MUTE, 0); break;
    case CMD_MUTE_ON: Command(OP_MUTE, 1); break;
    case CMD_CONTRAST_UP:
      if (App.ContrastLevel < kContrastMax) ++App.ContrastLevel;
      Command(OP_CONTRAST, Low(static_cast<unsigned>(App.ContrastLevel.load())));
      break;
    case CMD_CONTRAST_DOWN:
      if (App.ContrastLevel > kContrastMin) --App.ContrastLevel;
      Command(OP_CONTRAST, Low(static_cast<unsigned>(App.ContrastLevel.load())));
      break;
    case CMD_CONTRAST_SET:
      // The clamp shapes only what travels; the stored level is left alone.
      Command(OP_CONTRAST, static_cast<unsigned char>(ClampContrast(a)));
      break;
    case CMD_SPEAKER_ON: Command(OP_SPEAKER, 1); break;
    case CMD_SPEAKER_OFF: Command(OP_SPEAKER, 0); break;
    case CMD_IMAGE_BEGIN: {
      unsigned last = static_cast<unsigned>(a - 1);
      Command(OP_IMAGE_BEGIN, Low(static_cast<unsigned>(b)), Low(static_cast<unsigned>(c)), Low(last),
              Low(last >> 8));
      break;
    }
    case CMD_IMAGE_BLOCKS: {
      // Never more blocks than the buffer holds, whatever length was stored.
      int blocks = a > 0 ? a / 16 : 0;
      if (blocks > kImageBytes / 16) blocks = kImageBytes / 16;
      for (int k = 0; k < blocks; ++k) {
        unsigned char block[16];
        std::memcpy(block, Handset.ImageBuffer + 16 * k, 16);
        Write(block);
      }
      break;
    }
    case CMD_IMAGE_CHECK: {
      std::uint16_t crc = ReportCrc16(Handset.ImageBuffer, kImageBytes);
      Command(OP_IMAGE_CHECK, Low(crc), Low(crc >> 8u));
      break;
    }
    case CMD_SEND_START: Command(OP_START); break;
    case CMD_SEND_STOP: Command(OP_STOP); break;
  }
  Ui.RenderBusy = 0;
}

void SendImageTransfer() {
  SendHandsetCommand(CMD_IMAGE_BEGIN, Handset.ImageLength, Handset.ImageParam1, Handset.ImageParam2);
  // The handset needs a moment after the header before the first block.
  Sys.clock->SleepMs(1);
  SendHandsetCommand(CMD_IMAGE_BLOCKS, Handset.ImageLength);
  SendHandsetCommand(CMD_IMAGE_CHECK);
}

void SubmitImage(const unsigned char* source, int length, int p1, int p2) {
  std::memcpy(Handset.ImageBuffer, source, kImageBytes);
  Handset.ImageLength = length;
  Handset.ImageParam1 = static_cast<std::uint8_t>(p1);
  Handset.ImageParam2 = static_cast<std::uint8_t>(p2);
  Handset.ImagePending = 1;
  Handset.ImageBusy = 1;
}

void HandleAck() {
  if (Handset.ImageAwaitingAck) {
    Handset.ImagePending = 0;
    Handset.ImageAwaitingAck = 0;
    Handset.ImageBusy = 0;
  } else if (Handset.KeyToneAwaitingAck) {
    Handset.KeyToneRequest = 0;
    Handset.KeyToneAwaitingAck = 0;
  } else if (Handset.MuteAwaitingAck) {
    Handset.MuteRequest = 0;
    Handset.MuteAwaitingAck = 0;
  } else if (Handset.SpeakerAwaitingAck) {
    Handset.SpeakerRequest = 0;
    Handset.SpeakerAwaitingAck = 0;
  } else if (Handset.ContrastAwaitingAck) {
    Handset.ContrastRequest = 0;
    Handset.ContrastAwaitingAck = 0;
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
  Ui.LogoShown = 0;
  Handset.ContrastRequest = 1;
  Handset.ContrastAbsolute = 1;
  Ui.RedrawRequest = 1;
  TextCopy(Model.CallStatusText[0], u"SUCCESSFUL           ");
  TextCopy(Model.CallPartnerName[0], u"                         ");
}

bool ServeImageSlot() {
  if (!Handset.ImageBusy) return false;
  if (Handset.ImagePending) {
    SendImageTransfer();
    Handset.ImageAwaitingAck = 1;
  }
  return true;
}

void ServeCommandSlot() {
  // While an image is in flight it is the only thing that goes out.
  if (Handset.ImageBusy) return;
  if (Handset.MuteRequest) {
    SendHandsetCommand(App.MicOn ? CMD_MUTE_OFF : CMD_MUTE_ON);
    Handset.MuteAwaitingAck = 1;
  } else if (Handset.StartRequest) {
    SendHandsetCommand(CMD_SEND_START);
    Handset.StartRequest = 0;
  } else if (Handset.KeyToneRequest) {
    SendHandsetCommand(Handset.KeyToneOn ? CMD_KEY_TONE_ON : CMD_KEY_TONE_OFF);
    Handset.KeyToneAwaitingAck = 1;
  } else if (Handset.SpeakerRequest) {
    SendHandsetCommand(Handset.SpeakerOn ? CMD_SPEAKER_ON : CMD_SPEAKER_OFF);
    Handset.SpeakerAwaitingAck = 1;
  } else if (Handset.ContrastRequest) {
    if (Handset.ContrastAbsolute)
      SendHandsetCommand(CMD_CONTRAST_SET, App.ContrastLevel);
    else
      SendHandsetCommand(Handset.ContrastUp ? CMD_CONTRAST_UP : CMD_CONTRAST_DOWN);
    Handset.ContrastAwaitingAck = 1;
  }
}

}  // namespace tl
