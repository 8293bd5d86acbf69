// The Skype API transport: the discover/attach handshake, SendCommand, and the
// receive path from a WM_COPYDATA record to a line of UTF-16 text.
//
// The portable half lives in transport.cpp (attach statuses, send and receive
// rules); transport_win.cpp owns SkypeApiThread, the hidden ApiWindow and its
// window procedure.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tl {

constexpr std::size_t kReceiveBytes = 10000;   // incoming UTF-8, terminator included
constexpr std::size_t kReceiveUnits = 5000;    // decoded UTF-16, terminator included
constexpr std::size_t kSendBytes = 1000;       // outgoing UTF-8, terminator included
constexpr std::size_t kComposeUnits = 1024;    // commands composed by the parser

// The thread that owns ApiWindow (Win32): loads the shortcuts, registers the
// messages and the window class, creates the window and pumps its messages.
// Started once by the frame with a 128 KiB stack.
void SkypeApiThread();

// Sends a command to Skype synchronously; returns Skype's result, 0 when
// nothing was sent (not attached). An empty command is traced and returns 1.
// A 0 result drops the link (SkypeWindow = 0). Takes no lock.
std::intptr_t SendCommand(const char16_t* text);

// PostMessage(HWND_BROADCAST, DiscoverMessage, ApiWindow, code).
void BroadcastDiscover(std::intptr_t code);

// The attach answer: `skypeWindow` is wParam, `status` lParam. Returns the
// window procedure's result (1). Runs with StateLock held. For the refused
// status it only sets `*refused`: the window procedure shows the "Connection
// refused" box after leaving StateLock (a modal box held under the lock would
// freeze the handset while it is up), then writes the trace line.
std::intptr_t HandleAttachAnswer(WindowHandle skypeWindow, std::intptr_t status, bool* refused);

// The WM_COPYDATA receive path: `sender` is wParam; `data` / `cbData` the
// record. Returns 1 when accepted, 0 when ignored. Runs with StateLock held.
std::intptr_t HandleCopyData(WindowHandle sender, const void* data, std::uint32_t cbData);

// The receive path's decoding: the record's text up to its first zero byte
// (never past cbData), cut to kReceiveBytes - 1 bytes at a character boundary,
// decoded from UTF-8 and cut to kReceiveUnits - 1 units without splitting a
// surrogate pair, into `line` of kReceiveUnits units. Returns the units written.
std::size_t DecodeCopyData(const void* data, std::uint32_t cbData, char16_t* line);

}  // namespace tl
