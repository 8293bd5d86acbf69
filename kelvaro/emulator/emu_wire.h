// The link between the emulator build of Kelvaro.dll and the handset
// emulator: a TCP stream on 127.0.0.1 carrying small frames
//   [kind: 1 byte][length: 1 byte][payload: length bytes].
//
// Library to emulator:
//   WIRE_HELLO   vid, pid (two 32-bit little-endian ints); asks to open the
//                handset; answered by WIRE_ACCEPT or WIRE_REFUSE.
//   WIRE_IDS     vid, pid; only records the ids (a connection of its own,
//                closed right after).
//   WIRE_OUTPUT  one 16-byte output report.
// Emulator to library:
//   WIRE_ACCEPT / WIRE_REFUSE  answer to WIRE_HELLO (handset plugged in or not).
//   WIRE_INPUT   one 8-byte input report for EP1Return (then WM_PHONE_EVENT 1).
//   WIRE_INPUT_MESSAGE  one 8-byte input report delivered as WM_PHONE_REPORT.
//   WIRE_UNPLUG  the handset has been pulled out; the connection closes.
//
// Plain header, no system includes: both sides and the native tests use it.
#pragma once

namespace kelvaro_wire {

constexpr int kDefaultPort = 47651;  // TAVELINK_HANDSET_PORT overrides it
constexpr const char* kPortVariable = "TAVELINK_HANDSET_PORT";

enum FrameKind : unsigned char {
  WIRE_HELLO = 'H',
  WIRE_IDS = 'I',
  WIRE_OUTPUT = 'R',
  WIRE_ACCEPT = 'Y',
  WIRE_REFUSE = 'N',
  WIRE_INPUT = 'r',
  WIRE_INPUT_MESSAGE = 'm',
  WIRE_UNPLUG = 'U',
};

constexpr int kOutputReportBytes = 16;
// Socket buffer limit of the link (the system rounds it up to its minimum).
constexpr int kLinkBufferBytes = 1024;
constexpr int kInputReportBytes = 8;

inline void PutInt32(unsigned char* p, int v) {
  unsigned u = static_cast<unsigned>(v);
  p[0] = u & 0xFF;
  p[1] = (u >> 8) & 0xFF;
  p[2] = (u >> 16) & 0xFF;
  p[3] = (u >> 24) & 0xFF;
}

inline int GetInt32(const unsigned char* p) {
  return static_cast<int>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24));
}

}  // namespace kelvaro_wire
