// The SIP bridge's state line. The bridge (TavelinkSipBridge.exe), which
// plays Skype's part towards this program, sends one line a real Skype never
// sends:
//
//     SIPSTATE <WORD> [<detail>]
//
// right after every attach and on every change. The last one is kept here, so
// that the tray tooltip, the handset's not-connected screen and the SIP
// account page can tell the user why calls do not work. With a real Skype no
// such line ever arrives and Sip.Seen stays 0: nothing else then changes.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"

namespace tl {

enum class SipWord : std::int32_t {
  None,         // no SIPSTATE line yet, or an unknown word
  Starting,     // bridge up, baresip not reached yet
  Ready,        // baresip reached, no account of its own (peer to peer)
  Registering,  // detail: aor
  Registered,   // detail: aor
  Refused,      // detail: aor code
  NoAnswer,     // detail: host
  RegFailed,    // detail: aor text
  NoBaresip,    // detail: port
  NoStart,      // detail: file name
  PortBusy,     // detail: port
  NoSound,      // no detail
  Cert,         // detail: aor reason
};

constexpr int kSipDetailChars = 256;  // 255 and a terminator

// Touched only with StateLock held (the Skype API thread writes it, the tray
// frame, the UI loop and the account page read it).
struct SipBridgeState {
  std::int32_t Seen = 0;  // a SIPSTATE line has arrived since the program started
  SipWord Word = SipWord::None;
  char16_t Detail[kSipDetailChars] = {};
  // Counts the lines taken, so that a reader can tell a new state from the one
  // it last showed.
  std::uint32_t Changes = 0;
};

extern SipBridgeState Sip;

void ResetSipState();

// The word of a SIPSTATE line (exact case, whole word); None for any other.
SipWord SipWordFromText(const std::u16string& word);
const char* SipWordName(SipWord word);

// The word's state stops calls (a problem the user must act on); Starting,
// Registering, Ready and Registered do not.
bool SipProblem(SipWord word);

// "SIPSTATE" + word + detail: stores them under the caller's StateLock and
// posts EVENT_SIP_STATE to the frame. A line with an unknown word is kept as
// None (Seen still becomes 1: the peer is the bridge).
void OnSipStateLine(const char16_t* line);

// The detail's first word ("alice@example.org" of "alice@example.org 403")
// and the rest after its first space ("403"); empty when absent.
std::u16string SipDetailHead(const char16_t* detail);
std::u16string SipDetailTail(const char16_t* detail);

}  // namespace tl
