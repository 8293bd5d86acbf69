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

// Keeps a stream's send buffer (library) or receive buffer (emulator) small,
// so that a writer blocks once the reader is a few reports behind, as a
// write to the handset's interrupt pipe waits for the device. With the
// system's default buffers a busy machine let the library run hundreds of
// pictures ahead of the emulator; their acknowledgements then came seconds
// late, in a burst, and were credited to whatever command waited for one.
inline void LimitBuffer(SOCKET s, int option) {
  int bytes = kLinkBufferBytes;
  setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

// Reads the frames of a stream with as few recv calls as the data allows:
// under Wine each call is a round trip to its server, and two calls per
// report made the reader the slowest part of the link.
class FrameReader {
 public:
  explicit FrameReader(SOCKET s) : socket_(s) {}

  // The next frame; false when the connection has ended. error() then tells
  // why: 0 when the peer closed it, else the Winsock error of recv.
  bool Next(unsigned char* kind, unsigned char payload[255], int* length) {
    while (!(end_ - start_ >= 2 && end_ - start_ >= 2 + buffer_[start_ + 1])) {
      if (!Fill()) return false;
    }
    *kind = buffer_[start_];
    *length = buffer_[start_ + 1];
    std::memcpy(payload, buffer_ + start_ + 2, *length);
    start_ += 2 + *length;
    return true;
  }
  int error() const { return error_; }

 private:
  bool Fill() {
    if (start_ > 0) {
      std::memmove(buffer_, buffer_ + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    int n = recv(socket_, reinterpret_cast<char*>(buffer_ + end_), static_cast<int>(sizeof buffer_) - end_, 0);
    if (n <= 0) {
      error_ = n < 0 ? WSAGetLastError() : 0;
      return false;
    }
    end_ += n;
    return true;
  }

  SOCKET socket_;
  unsigned char buffer_[4096];  // holds any frame (at most 257 bytes) whole
  int start_ = 0, end_ = 0;
  int error_ = 0;
};

}  // namespace kelvaro_wire
