// Reading and writing the frames of emu_wire.h over a Winsock stream; shared
// by the emulator build of Kelvaro.dll and the handset emulator. Include after
// <winsock2.h>.
#pragma once

#include <cstring>

#include "kelvaro/emulator/emu_wire.h"

namespace kelvaro_wire {

// Sends all `length` bytes; false when the connection has ended.
inline bool SendAll(SOCKET s, const void* data, int length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    int n = send(s, p, length, 0);
    if (n <= 0) return false;
    p += n;
    length -= n;
  }
  return true;
}

inline bool SendFrame(SOCKET s, unsigned char kind, const unsigned char* payload, int length) {
  unsigned char frame[2 + 255];
  frame[0] = kind;
  frame[1] = static_cast<unsigned char>(length);
  if (length > 0) std::memcpy(frame + 2, payload, length);
  return SendAll(s, frame, 2 + length);
}

inline bool ReceiveAll(SOCKET s, unsigned char* data, int length) {
  while (length > 0) {
    int n = recv(s, reinterpret_cast<char*>(data), length, 0);
    if (n <= 0) return false;
    data += n;
    length -= n;
  }
  return true;
}

// Reads one frame; false when the connection has ended or is garbled.
inline bool ReceiveFrame(SOCKET s, unsigned char* kind, unsigned char payload[255], int* length) {
  unsigned char head[2];
  if (!ReceiveAll(s, head, 2)) return false;
  *kind = head[0];
  *length = head[1];
  return ReceiveAll(s, payload, *length);
}

}  // namespace kelvaro_wire
