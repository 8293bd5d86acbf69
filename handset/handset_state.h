// The handset link's command slots, the image in flight, the device-state
// mirrors and the handset settings that travel in reports; and the display's
// composition canvas and logo path.
//
// Only the UI loop sends reports. Other threads raise a slot's request flag
// (and its value byte) and the loop sends it on a later pass, and again
// until the handset acknowledges it (handset/protocol.h says when). The settings pages set request and value
// bytes without the lock, so those are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "config/settings.h"
#include "core/state.h"

namespace tl {

constexpr int kImageBytes = 1024;  // 8 pages x 128 columns

struct HandsetLinkState {
  // ---- image slot
  std::uint8_t ImagePending = 0, ImageAwaitingAck = 0, ImageBusy = 0;
  unsigned char ImageBuffer[kImageBytes] = {};
  std::int32_t ImageLength = kImageBytes;
  std::uint8_t ImageParam1 = 0, ImageParam2 = 0;
  // The last picture the handset acknowledged, as it went out. A picture
  // identical to it is not sent again: the screen shows it already. A link
  // reset forgets it (a new link's screen shows nothing of ours).
  std::uint8_t AckedImageValid = 0;
  unsigned char AckedImage[kImageBytes] = {};
  std::int32_t AckedImageLength = 0;
  std::uint8_t AckedImageParam1 = 0, AckedImageParam2 = 0;
  // ---- key tone slot
  std::atomic<std::uint8_t> KeyToneRequest{0};
  std::atomic<std::uint8_t> KeyToneOn{0};
  std::uint8_t KeyToneAwaitingAck = 0;
  // ---- mute slot (value from App.MicOn)
  std::atomic<std::uint8_t> MuteRequest{0};
  std::uint8_t MuteAwaitingAck = 0;
  // ---- speaker slot
  std::atomic<std::uint8_t> SpeakerRequest{0};
  std::atomic<std::uint8_t> SpeakerOn{0};
  std::uint8_t SpeakerAwaitingAck = 0;
  // ---- contrast slot (value App.ContrastLevel)
  std::atomic<std::uint8_t> ContrastRequest{0};
  std::atomic<std::uint8_t> ContrastAbsolute{0};
  std::atomic<std::uint8_t> ContrastUp{0};
  std::uint8_t ContrastAwaitingAck = 0;
  // ---- start slot: OP_START goes out once, soon after load
  std::uint8_t StartRequest = 1;
  // ---- the acknowledgement on its way. An acknowledgement names no report,
  // so one acknowledged report is out at a time: AckOwed from its send until
  // an acknowledgement is handled, AckSentMs (Sys.clock->TickMs()) when it
  // went out. Kept through the UI reset, whose cleared slots must not take
  // the answer to a report sent before it.
  std::uint8_t AckOwed = 0;
  std::uint64_t AckSentMs = 0;
  // The command report each slot sent last, byte for byte: its
  // acknowledgement clears the request only while that is still what the
  // slot asks for.
  unsigned char KeyToneSent[16] = {}, MuteSent[16] = {}, SpeakerSent[16] = {}, ContrastSent[16] = {};
  // ---- device-state mirrors (not acknowledged)
  std::uint8_t BacklightOn = 0;
  std::uint8_t BuzzerOn = 0;

  // ---- settings that shape reports and ringing (registry, ringing page)
  std::atomic<std::int32_t> Incoming_Ring{cfg::kDefaultIncomingRing};  // 0 speaker, 1 buzzer, 2 none
  std::atomic<std::int32_t> KeyPress_Ring{cfg::kDefaultKeyPressRing};  // 0 speaker, 1 buzzer, 2 none
  std::atomic<std::uint16_t> Buzz_Freq{cfg::kDefaultBuzz};
  std::atomic<std::uint16_t> Buzz_Freq1{cfg::kDefaultBuzz};
  std::atomic<std::uint32_t> Buzz_Time{cfg::kDefaultBuzz};
};

extern HandsetLinkState Handset;

struct DisplayState {
  // The composition buffer in the LCD's page layout: byte = page * 128 +
  // column, bit b = row 8 * page + b, 1 = dark.
  unsigned char LcdCanvas[kImageBytes] = {};
  // Path of the standby picture; the UI loop and the phone page replace it,
  // both under StateLock (the UI loop's logo upload reads it under the lock).
  char16_t LogoPath[250] = u"logo\\skype_128.bmp";
};

extern DisplayState Display;

void ResetHandsetState();

}  // namespace tl
