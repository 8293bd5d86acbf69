/*
 * Parses the bridge's state and call lines into the global Sip and answers questions from it. Call
 * lines are read left to right: LeadingNumber and Word move one pointer past what they recognise.
 * Encryption and failure reasons are filed by call number, since they can arrive before the status
 * line that makes a call current or ends it. Nothing here takes a lock, so parsers and readers
 * alike rely on the caller holding StateLock.
 */
#include "skype/sip_state.h"

#include "app/phone_event.h"
#include "core/text.h"
#include "core/trace.h"
#include "platform/platform.h"
#include "ui/ui_state.h"

namespace tl {

SipBridgeState Sip;

void ResetSipState() { ResetState(Sip); }

namespace {

// One spelling in two widths: the UTF-16 text is matched against lines, the narrow name goes to
// the trace. SipWord::None has no row, so both lookups fall through to their own default for it.
const struct {
  SipWord word;
  const char16_t* text;
  const char* name;
} kWords[] = {
    {SipWord::Starting, u"STARTING", "STARTING"},       {SipWord::Ready, u"READY", "READY"},
    {SipWord::Registering, u"REGISTERING", "REGISTERING"}, {SipWord::Registered, u"REGISTERED", "REGISTERED"},
    {SipWord::Refused, u"REFUSED", "REFUSED"},          {SipWord::NoAnswer, u"NOANSWER", "NOANSWER"},
    {SipWord::RegFailed, u"REGFAILED", "REGFAILED"},    {SipWord::NoBaresip, u"NOBARESIP", "NOBARESIP"},
    {SipWord::NoStart, u"NOSTART", "NOSTART"},          {SipWord::PortBusy, u"PORTBUSY", "PORTBUSY"},
    {SipWord::NoSound, u"NOSOUND", "NOSOUND"},          {SipWord::Cert, u"CERT", "CERT"},
};

}  // namespace

SipWord SipWordFromText(const std::u16string& word) {
  for (const auto& w : kWords)
    if (word == w.text) return w.word;
  return SipWord::None;
}

const char* SipWordName(SipWord word) {
  for (const auto& w : kWords)
    if (w.word == word) return w.name;
  return "NONE";
}

bool SipProblem(SipWord word) {
  switch (word) {
    case SipWord::Refused:
    case SipWord::NoAnswer:
    case SipWord::RegFailed:
    case SipWord::NoBaresip:
    case SipWord::NoStart:
    case SipWord::PortBusy:
    case SipWord::NoSound:
    case SipWord::Cert:
      return true;
    default:
      return false;
  }
}

void OnSipStateLine(const char16_t* line) {
  // "SIPSTATE" then one space, the word, and optionally a space and the detail.
  const char16_t* p = line + 8;
  while (*p == u' ') ++p;
  const char16_t* end = p;
  while (*end && *end != u' ') ++end;
  const std::u16string word(p, static_cast<std::size_t>(end - p));
  while (*end == u' ') ++end;

  Sip.Seen = 1;
  Sip.Word = SipWordFromText(word);
  TextClear(Sip.Detail);
  TextCopy(Sip.Detail, end, kSipDetailChars - 1);
  // Counts repeated lines too, even when word and detail are the same as before.
  ++Sip.Changes;
  // The not-connected screen shows the problem: drawn again with it.
  Ui.RedrawRequest = 1;
  Trace("SIP: state %s %s\n", SipWordName(Sip.Word), Utf16ToUtf8(Sip.Detail).c_str());
  Sys.events->PostPhoneEvent(EVENT_SIP_STATE);
}

namespace {

// The call number a line starts with ("12 STATUS ..."), or 0.
std::int32_t LeadingNumber(const char16_t*& p) {
  // The bound is tested before each digit, so n stays at or below 999999999 and cannot overflow.
  // Further digits stay unread, and the callers then reject the text because no space or end
  // follows the number.
  std::int32_t n = 0;
  const char16_t* start = p;
  while (*p >= u'0' && *p <= u'9' && n < 100000000) n = n * 10 + (*p++ - u'0');
  return p > start ? n : 0;
}

// Moves `p` past the word and its trailing spaces on a match. On a mismatch only leading spaces
// are skipped, so the caller can try another word at the same place.
bool Word(const char16_t*& p, const char16_t* word) {
  while (*p == u' ') ++p;
  const std::size_t n = std::char_traits<char16_t>::length(word);
  // The end check makes it a whole-word match: "BUSYX" is not BUSY. p[n] is read only after n
  // characters matched, so it lies within the text, at worst on the terminator.
  if (std::u16string(p).compare(0, n, word) != 0 || (p[n] != u' ' && p[n] != 0)) return false;
  p += n;
  while (*p == u' ') ++p;
  return true;
}

bool Encrypted(std::int32_t call) {
  for (std::int32_t c : Sip.EncryptedCalls)
    if (c == call) return true;
  return false;
}

// Compacts in place, which works because `kept` never passes the slot being read, then zeroes the
// rest. Forgetting 5 in {7, 5, 3, 0} gives {7, 3, 0, 0}.
void ForgetEncrypted(std::int32_t call) {
  int kept = 0;
  for (std::int32_t c : Sip.EncryptedCalls)
    if (c != call) Sip.EncryptedCalls[kept++] = c;
  while (kept < kSipCallsKept) Sip.EncryptedCalls[kept++] = 0;
}

const struct {
  SipCallReason reason;
  const char16_t* text;
  const char* name;
} kReasons[] = {
    {SipCallReason::NoEncryption, u"NOENCRYPTION", "NOENCRYPTION"},
    {SipCallReason::Busy, u"BUSY", "BUSY"},
    {SipCallReason::NotFound, u"NOTFOUND", "NOTFOUND"},
    {SipCallReason::Declined, u"DECLINED", "DECLINED"},
    {SipCallReason::Unavailable, u"UNAVAILABLE", "UNAVAILABLE"},
    {SipCallReason::Timeout, u"TIMEOUT", "TIMEOUT"},
    {SipCallReason::Other, u"OTHER", "OTHER"},
};

const char* ReasonName(SipCallReason reason) {
  for (const auto& r : kReasons)
    if (r.reason == reason) return r.name;
  return "NONE";
}

}  // namespace

// The latest call with a live word becomes the current one, replacing another call's number. "12
// STATUS INPROGRESS" returns true, a following "12 STATUS LOCALHOLD" false, as call 12 is already
// current. The end of a call that is not current still drops its encryption entry but returns
// false.
bool OnSipCallStatus(const char16_t* rest) {
  const char16_t* p = rest;
  const std::int32_t call = LeadingNumber(p);
  if (call == 0 || !Word(p, u"STATUS")) return false;
  static const char16_t* const kLive[] = {u"INPROGRESS", u"ONHOLD", u"LOCALHOLD", u"REMOTEHOLD"};
  static const char16_t* const kEnds[] = {u"FINISHED", u"FAILED", u"REFUSED", u"MISSED", u"CANCELLED", u"BUSY"};
  for (const char16_t* w : kLive) {
    const char16_t* q = p;
    if (Word(q, w)) {
      if (Sip.CallInProgress == call) return false;
      Sip.CallInProgress = call;
      return true;
    }
  }
  for (const char16_t* w : kEnds) {
    const char16_t* q = p;
    if (Word(q, w)) {
      // An ended call's number may come again only from another bridge.
      ForgetEncrypted(call);
      if (Sip.CallInProgress != call) return false;
      Sip.CallInProgress = 0;
      return true;
    }
  }
  return false;
}

SipCallReason SipCallReasonFromText(const std::u16string& word) {
  if (word.empty()) return SipCallReason::None;
  for (const auto& r : kReasons)
    if (word == r.text) return r.reason;
  return SipCallReason::Other;
}

void OnSipCallLine(const char16_t* line) {
  const char16_t* p = line + 7;  // after "SIPCALL"
  while (*p == u' ') ++p;
  const std::int32_t call = LeadingNumber(p);
  if (call == 0) return;
  if (Word(p, u"REASON")) {
    const char16_t* end = p;
    while (*end && *end != u' ') ++end;
    const SipCallReason reason = SipCallReasonFromText(std::u16string(p, static_cast<std::size_t>(end - p)));
    // A REASON without a word leaves an earlier stored reason untouched.
    if (reason == SipCallReason::None) return;
    while (*end == u' ') ++end;
    const std::int32_t code = LeadingNumber(end);
    Sip.ReasonCall = call;
    Sip.Reason = reason;
    // SIP response codes run from 100 to 699; a missing or out-of-range number is stored as 0, no
    // code.
    Sip.ReasonCode = code >= 100 && code <= 699 ? code : 0;
    Trace("SIP: call %d failed: %s %d\n", static_cast<int>(call), ReasonName(reason),
          static_cast<int>(Sip.ReasonCode));
    return;
  }
  if (!Word(p, u"MEDIA") || !Word(p, u"ENCRYPTED")) return;
  if (!Encrypted(call)) {
    // Shifts from the back so that no entry is overwritten before it is copied; the oldest falls
    // out. Adding 9 to {7, 5, 3, 1} gives {9, 7, 5, 3}. A call already listed keeps its place,
    // though the suite below is still replaced.
    for (int k = kSipCallsKept - 1; k > 0; --k) Sip.EncryptedCalls[k] = Sip.EncryptedCalls[k - 1];
    Sip.EncryptedCalls[0] = call;
  }
  TextClear(Sip.CallSuite);
  TextCopy(Sip.CallSuite, p, kSipSuiteChars - 1);
  Trace("SIP: call %d media encrypted (%s)\n", static_cast<int>(call), Utf16ToUtf8(Sip.CallSuite).c_str());
  Sys.events->PostPhoneEvent(EVENT_SIP_STATE);
}

// Hands a stored reason over once: a second call with the same id gets None and clears the Failed
// fields. A reason held for a different call stays pending.
SipCallReason TakeSipCallReason(const char16_t* callId) {
  const char16_t* p = callId;
  const std::int32_t call = LeadingNumber(p);
  // The id must be nothing but the number, so "12x" does not take the reason of call 12.
  const bool ours = call != 0 && *p == 0 && Sip.ReasonCall == call;
  Sip.FailedReason = ours ? Sip.Reason : SipCallReason::None;
  Sip.FailedCode = ours ? Sip.ReasonCode : 0;
  if (ours) {
    Sip.ReasonCall = 0;
    Sip.Reason = SipCallReason::None;
    Sip.ReasonCode = 0;
  }
  return Sip.FailedReason;
}

// TakeAttach runs this when the attaching window's process differs from the last one. FailedReason
// and FailedCode stay, as do the state word and its detail.
void ForgetSipCalls() {
  Sip.CallInProgress = 0;
  for (std::int32_t& c : Sip.EncryptedCalls) c = 0;
  TextClear(Sip.CallSuite);
  Sip.ReasonCall = 0;
  Sip.Reason = SipCallReason::None;
  Sip.ReasonCode = 0;
}

SipCallPrivacy SipCallPrivacyNow() {
  // The zero test must come before Encrypted: unused slots of EncryptedCalls hold 0, so call 0
  // would be found there and reported as encrypted.
  if (!Sip.Seen || Sip.CallInProgress == 0) return SipCallPrivacy::None;
  return Encrypted(Sip.CallInProgress) ? SipCallPrivacy::Encrypted : SipCallPrivacy::Clear;
}

std::u16string SipDetailHead(const char16_t* detail) {
  std::u16string d(detail);
  // Without a space, find gives npos and substr returns the whole detail.
  return d.substr(0, d.find(u' '));
}

std::u16string SipDetailTail(const char16_t* detail) {
  std::u16string d(detail);
  std::size_t space = d.find(u' ');
  return space == std::u16string::npos ? std::u16string() : d.substr(space + 1);
}

}  // namespace tl
