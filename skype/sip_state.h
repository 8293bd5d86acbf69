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
constexpr int kSipSuiteChars = 64;

// Whether the bridge's call in progress is encrypted: None when no call of
// the bridge is in progress (or the peer is a real Skype).
enum class SipCallPrivacy : std::int32_t { None, Clear, Encrypted };

// Why the bridge's call failed ("SIPCALL n REASON <word> [code]", just
// before the call's end word): the far party offers no encryption (the
// account requires it), is busy, is not found, declined, is unavailable,
// no answer came in time, or anything else (with its SIP code, if any).
enum class SipCallReason : std::int32_t {
  None,
  NoEncryption,
  Busy,
  NotFound,
  Declined,
  Unavailable,
  Timeout,
  Other,  // also a word this program does not know yet
};

// The encrypted calls of the bridge remembered at once (two calls in the
// table, and a few that ended or wait to be learnt).
constexpr int kSipCallsKept = 4;

// Touched only with StateLock held (the Skype API thread writes it, the tray
// frame, the UI loop and the account page read it).
struct SipBridgeState {
  std::int32_t Seen = 0;  // a SIPSTATE line has arrived since the program started
  SipWord Word = SipWord::None;
  char16_t Detail[kSipDetailChars] = {};
  // Counts the lines taken, so that a reader can tell a new state from the one
  // it last showed.
  std::uint32_t Changes = 0;
  // The bridge's call in progress (its call number, 0: none), and the calls
  // the bridge said are encrypted ("SIPCALL n MEDIA ENCRYPTED suite", which
  // may come before the call is answered, or on an attach before the
  // program has learnt of the call), newest first, with the last suite told.
  std::int32_t CallInProgress = 0;
  std::int32_t EncryptedCalls[kSipCallsKept] = {};
  char16_t CallSuite[kSipSuiteChars] = {};
  // The reason the bridge gave for a call (its number, 0: none), until that
  // call's end takes it.
  std::int32_t ReasonCall = 0;
  SipCallReason Reason = SipCallReason::None;
  std::int32_t ReasonCode = 0;
  // The reason shown on the handset's failed-call screen, taken at the end
  // of the call that put it there (None: the screen shows the bridge's
  // problem, if one is in force).
  SipCallReason FailedReason = SipCallReason::None;
  std::int32_t FailedCode = 0;
};

extern SipBridgeState Sip;

// The status text of the SIP bridge's failed call, shown on the call-error
// screen (no Skype status word reads so).
constexpr char16_t kSipCallFailed[] = u"CALL FAILED";
// How long that screen stays before the idle screen, in seconds.
constexpr int kFailedCallSeconds = 5;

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

// The bridge's "CALL n STATUS WORD" (`rest`: "n STATUS WORD"): a call in
// progress (INPROGRESS, and the holds) or ended (an end word). True when
// the call in progress changed; the caller holds StateLock and posts
// EVENT_SIP_STATE then.
bool OnSipCallStatus(const char16_t* rest);

// The bridge's own lines about a call, stored under the caller's StateLock:
// "SIPCALL n MEDIA ENCRYPTED <suite>" (posts EVENT_SIP_STATE) and
// "SIPCALL n REASON <word> [code]". Other SIPCALL lines are ignored.
void OnSipCallLine(const char16_t* line);

// Under StateLock, at the end of the call `callId` (the API's id text): the
// reason the bridge gave for it, which then becomes the failed-call
// screen's (FailedReason); None, and the screen's cleared, when it gave none.
SipCallReason TakeSipCallReason(const char16_t* callId);

// Under StateLock: the peer is another bridge process than before, whose
// call numbers start again; what was kept about the old one's calls goes.
void ForgetSipCalls();

// The word of a REASON line (exact case, whole word): Other for one not
// known, None for an empty one.
SipCallReason SipCallReasonFromText(const std::u16string& word);

// Under StateLock: whether the bridge's call in progress is encrypted.
SipCallPrivacy SipCallPrivacyNow();

// The detail's first word ("alice@example.org" of "alice@example.org 403")
// and the rest after its first space ("403"); empty when absent.
std::u16string SipDetailHead(const char16_t* detail);
std::u16string SipDetailTail(const char16_t* detail);

}  // namespace tl
