// The Skype API transport: the discover/attach handshake, SendCommand, and the
// receive path from a WM_COPYDATA record to a line of UTF-16 text.
//
// The portable half lives in transport.cpp (attach statuses, send and receive
// rules); transport_win.cpp owns SkypeApiThread, the hidden ApiWindow and its
// window procedure.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/platform.h"

namespace tl {

constexpr std::size_t kReceiveBytes = 10000;   // incoming UTF-8, terminator included
constexpr std::size_t kReceiveUnits = 5000;    // decoded UTF-16, terminator included
constexpr std::size_t kSendBytes = 1000;       // outgoing UTF-8, terminator included
constexpr std::size_t kComposeUnits = 1024;    // commands composed by the parser

// The longest a send to Skype waits for Skype's window to take the command.
// A Skype that does not answer within it (or is hung) counts as a failed send.
constexpr unsigned kSkypeSendTimeoutMs = 3000;

// Bounds of the deferral queue (below): records and bytes held at once.
constexpr std::size_t kDeferredRecords = 1000;
constexpr std::size_t kDeferredBytes = 1u << 20;

// The thread that owns ApiWindow (Win32): loads the shortcuts, registers the
// messages and the window class, creates the window and pumps its messages.
// Started once by the frame with a 128 KiB stack.
void SkypeApiThread();

// Sends a command to Skype synchronously, waiting at most
// kSkypeSendTimeoutMs; returns Skype's result, 0 when nothing was sent (not
// attached) or Skype did not answer in time. An empty command is traced and
// returns 1. A 0 result drops the link (SkypeWindow = 0); when Skype did not
// answer at all, the discover message is broadcast as well, so that a Skype
// that was only hung attaches again once it runs. Takes no lock.
std::intptr_t SendCommand(const char16_t* text);

// PostMessage(HWND_BROADCAST, DiscoverMessage, ApiWindow, code).
void BroadcastDiscover(std::intptr_t code);

// How long the UI loop's start waits for SkypeApiThread to create ApiWindow.
constexpr unsigned kApiWindowWaitMs = 10000;
// Waits until ApiWindow exists (polling every 10 ms, at most
// kApiWindowWaitMs); true when it does. Skype answers a discover message to
// the window it carries, so a broadcast made before the window exists is lost.
bool WaitForApiWindow();

// The attach answer: `skypeWindow` is wParam, `status` lParam. Returns the
// window procedure's result (1). Runs with StateLock held. Every answer
// counts only from a window of a process of the peer's image (app/peer.h:
// "Skype.exe" unless configured); from any other it is traced and changes
// nothing, whatever its status. For the refused
// status it only sets `*refused`: the window procedure shows the "Connection
// refused" box after leaving StateLock (a modal box held under the lock would
// freeze the handset while it is up), then writes the trace line.
std::intptr_t HandleAttachAnswer(WindowHandle skypeWindow, std::intptr_t status, bool* refused);

// The WM_COPYDATA receive path: `sender` is wParam; `data` / `cbData` the
// record. Returns 1 when accepted, 0 when ignored (IsFromPeer). Runs with
// StateLock held.
std::intptr_t HandleCopyData(WindowHandle sender, const void* data, std::uint32_t cbData);

// The receive path's decoding: the record's text up to its first zero byte
// (never past cbData), cut to kReceiveBytes - 1 bytes at a character boundary,
// decoded from UTF-8 and cut to kReceiveUnits - 1 units without splitting a
// surrogate pair, into `line` of kReceiveUnits units. Returns the units written.
std::size_t DecodeCopyData(const void* data, std::uint32_t cbData, char16_t* line);

// Whether a record from `sender` is read: from the attached window, or from
// the window of the last attach (HeardWindow) while the process that owned
// it at the attach still owns it: a failed send drops the link, not what
// Skype still says about the commands it was sent.
bool IsFromPeer(WindowHandle sender);

// The bytes of a record the receive path can use: its text up to and
// including its first zero byte, never past cbData nor past kReceiveBytes.
std::size_t RecordLength(const void* data, std::uint32_t cbData);

// ---- The deferral queue.
// A record that arrives while StateLock is held by another thread is copied
// here and Skype is answered at once (transport_win.cpp says why); the
// records are parsed in arrival order once the lock is free. Only
// SkypeApiThread touches it.
struct DeferralState {
  struct Record {
    WindowHandle sender;
    std::string bytes;  // RecordLength bytes of the record
  };
  std::deque<Record> records;
  std::size_t bytes = 0;      // sum of the records' sizes
  bool active = false;        // a call is waiting for the lock or draining
  std::uint64_t dropped = 0;  // records refused because the queue was full
};
extern DeferralState Deferral;

// Takes a record into the queue: checked with IsFromPeer as the receive
// path does, copied (RecordLength bytes). Returns what Skype is answered: 1
// queued; 0 not from Skype, or the queue already holds kDeferredRecords
// records or the record would take it past kDeferredBytes: such a record is
// dropped (never parsed) with a trace line "RECEIVE-DROPPED: ...".
std::intptr_t DeferCopyData(WindowHandle sender, const void* data, std::uint32_t cbData);
// Marks the queue as served; false when a call further out already serves
// it (the new record then waits its turn there).
bool BeginDeferral();
// With StateLock held: hands every queued record to HandleCopyData in
// arrival order, also those queued while it runs, then ends the deferral.
// Returns the number parsed.
std::size_t DrainDeferred();

}  // namespace tl
