// The handset report protocol: the one encoder of output reports, the image
// transfer with its CRC-16, the command slots and acknowledgements.
// SendHandsetCommand runs only on the UI loop thread with StateLock held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset/handset_state.h"

namespace tl {

constexpr unsigned char kReportId = 189;  // 0xBD

enum HandsetOpcode : unsigned char {
  OP_KEY_TONE = 1,
  OP_BACKLIGHT = 2,
  OP_BUZZER = 3,
  OP_MUTE = 4,
  OP_CONTRAST = 5,
  OP_IMAGE_BEGIN = 6,
  OP_SPEAKER = 7,
  OP_START = 8,
  OP_IMAGE_CHECK = 9,
  OP_STOP = 10,
};

// Input report types (EP1Return byte 1).
enum InputReportType : unsigned char { INPUT_KEY = 1, INPUT_ACK = 2, INPUT_FIRMWARE = 4 };

enum HandsetCommandKind {
  CMD_KEY_TONE_ON,
  CMD_KEY_TONE_OFF,
  CMD_BACKLIGHT_ON,
  CMD_BACKLIGHT_OFF,
  CMD_BUZZER_ON,
  CMD_BUZZER_OFF,
  CMD_MUTE_OFF,
  CMD_MUTE_ON,
  CMD_CONTRAST_UP,
  CMD_CONTRAST_DOWN,
  CMD_CONTRAST_SET,   // a = level
  CMD_SPEAKER_ON,
  CMD_SPEAKER_OFF,
  CMD_IMAGE_BEGIN,    // a = length, b, c = the image parameters
  CMD_IMAGE_BLOCKS,   // a = length
  CMD_IMAGE_CHECK,
  CMD_SEND_START,
  CMD_SEND_STOP,
};

void SendHandsetCommand(HandsetCommandKind kind, int a = 0, int b = 0, int c = 0);

// One whole image attempt: header, 1 ms, blocks, check report.
void SendImageTransfer();

// How long an acknowledged report is given for its acknowledgement before it
// is taken as lost and may go out again (with the next acknowledged report
// behind it). A handset answers within milliseconds; the time is well above
// that and a loaded machine's delays, so that a late answer is not taken
// for a lost one: each repeat brings one acknowledgement more than there
// are reports waiting for one, and that one would be credited to the next.
constexpr std::uint64_t kAckWaitMs = 250;

// Raises the image slot with a picture; false, changing nothing, when the
// picture is the one the handset acknowledged last.
bool SubmitImage(const unsigned char* source, int length, int p1, int p2);
// An acknowledgement: no longer owed; given to the first slot in the order
// image, key tone, mute, speaker, contrast whose awaiting flag is set. A
// command slot's request is cleared with it unless the slot's value has
// changed since its report went out (it then goes out again, with the new
// value). Dropped when no slot awaits one.
void HandleAck();
std::uint16_t ReportCrc16(const unsigned char* data, std::size_t length);
// A new link to the handset (device-up): the picture in flight, the
// acknowledgements owed and the device mirrors are dropped, the contrast is
// sent again and a redraw is due. Takes StateLock.
void LinkReset();

// The image slot of a loop pass: while ImageBusy is set, returns true,
// meaning that nothing else may be sent on this pass, and sends the pending
// image (setting ImageAwaitingAck) unless an acknowledgement is owed that
// has not had its kAckWaitMs: its own, once sent, or a command's. Returns
// false when no image is busy.
bool ServeImageSlot();

// Serves at most one command slot, the first raised of Mute, Start, Key tone,
// Speaker, Contrast. Sends nothing while an image is busy, nor an
// acknowledged command while an acknowledgement is owed that has not had its
// kAckWaitMs. A slot's request stays raised until HandleAck, so its command
// goes out again each time that wait is over.
void ServeCommandSlot();

}  // namespace tl
