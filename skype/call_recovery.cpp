// The recovery of the calls Skype has that the program has not heard of.
//
// Once the contact list is ready (call lines are dropped while it loads), the
// UI loop asks "search activecalls". The answer lists the calls; those of the
// table that it leaves out ended unheard. The loop then asks about every
// listed call at once, its status last, and Skype answers in order, so the
// status answers complete each call's picture. Lines about a listed call are
// taken into that picture until every answer has come (a newer status line
// replaces an older one); then the calls are handled as if their status
// lines had just come: the table's own entries for them are set aside, and
// each is added again, calls that ring here last, so that a ringing call never
// makes the program turn away one that is already in progress.
#include "skype/call_recovery.h"

#include "core/text.h"
#include "core/trace.h"
#include "platform/platform.h"
#include "skype/model.h"
#include "skype/notifications.h"
#include "skype/skype_state.h"
#include "skype/transport.h"

namespace tl {
namespace {

// The answers still to come for one call, a bit each.
enum Answer : std::uint8_t {
  ANSWER_TYPE = 1,
  ANSWER_HANDLE = 2,
  ANSWER_NAME = 4,
  ANSWER_DURATION = 8,
  ANSWER_STATUS = 16,
  ANSWER_ALL = 31,
};

// The questions about one call, in the order asked; the status comes last.
const struct {
  const char16_t* property;  // as Skype's answer spells it
  const char16_t* asked;     // as the program asks
  Answer answer;
} kQuestions[] = {
    {u"TYPE", u" type", ANSWER_TYPE},
    {u"PARTNER_HANDLE", u" partner_handle", ANSWER_HANDLE},
    {u"PARTNER_DISPNAME", u" partner_dispname", ANSWER_NAME},
    {u"DURATION", u" duration", ANSWER_DURATION},
    {u"STATUS", u" status", ANSWER_STATUS},
};

constexpr std::size_t kPartnerChars = 32;  // as the call handler keeps them

bool IsEnd(const char16_t* word) {
  return TextStartsWith(word, u"REFUSED") || TextStartsWith(word, u"MISSED") || TextStartsWith(word, u"FINISHED") ||
         TextStartsWith(word, u"CANCELLED") || TextStartsWith(word, u"FAILED");
}

// In progress or held: the call was answered, and DURATION counts its time.
bool IsAnswered(const char16_t* word) {
  return TextStartsWith(word, u"INPROGRESS") || TextStartsWith(word, u"ONHOLD") ||
         TextStartsWith(word, u"LOCALHOLD") || TextStartsWith(word, u"REMOTEHOLD");
}

bool IsOutgoing(const RecoveredCall& r) { return TextStartsWith(r.Type, u"OUTGOING"); }

// Rings here: an incoming call whose status is RINGING.
bool RingsHere(const RecoveredCall& r) { return !IsOutgoing(r) && TextStartsWith(r.Status, u"RINGING"); }

RecoveredCall* FindRecovered(const char16_t* id) {
  for (int k = 0; k < Model.RecoveredCount && k < kRecoveredCalls; ++k)
    if (TextEqualsN(Model.Recovered[k].Id, id, kCallIdChars)) return &Model.Recovered[k];
  return nullptr;
}

// Hands the call handler the line "<id> STATUS <word>", as Skype would send it.
void Feed(const char16_t* id, const char16_t* word) {
  char16_t line[kCallIdChars + 8 + 32];
  TextClear(line);
  TextCopy(line, id);
  TextAppend(line, u" STATUS ");
  TextAppend(line, word);
  HandleCallNotification(line);
}

// One listed call added again: an outgoing call first routes (so that it
// counts as placed from here, never as ringing here), an answered one first
// goes in progress (so that a held call shows on the talk screen), then its
// own status; its partner and its time come from the answers.
void Restore(const RecoveredCall& r) {
  if (!CallTableHasRoom()) {
    Trace("RECOVERED CALL %s left out: no room\n", Utf16ToUtf8(r.Id).c_str());
    return;
  }
  const bool answered = IsAnswered(r.Status);
  if (IsOutgoing(r) && !TextStartsWith(r.Status, u"ROUTING")) Feed(r.Id, u"ROUTING");
  if (answered && !TextStartsWith(r.Status, u"INPROGRESS")) Feed(r.Id, u"INPROGRESS");
  Feed(r.Id, r.Status);
  const int slot = FindCall(r.Id);
  if (slot < 0) return;
  const bool handle = !(r.Awaiting & ANSWER_HANDLE), name = !(r.Awaiting & ANSWER_NAME);
  if (handle) {
    TextClear(Model.CallPartnerHandle[slot]);
    TextCopy(Model.CallPartnerHandle[slot], r.PartnerHandle, kPartnerChars);
    // The line a heard call's partner answer writes: whoever follows the
    // trace learns of a recovered call's partner as of any other.
    Trace("User <%s> is Calling ! \n", Utf16ToUtf8(r.PartnerHandle).c_str());
  }
  if (name) {
    TextClear(Model.CallPartnerName[slot]);
    TextCopy(Model.CallPartnerName[slot], r.PartnerName, kPartnerChars);
  }
  // The partner is known: the UI loop need not ask for it.
  if (handle && name && TextEqualsN(Model.NewCallId, r.Id, kCallIdChars)) Model.NewCallInfoDue = 0;
  if (answered) Model.CallStart[slot] = Sys.clock->Now() - r.Duration;
  Trace("RECOVERED CALL %s %s %s %d s\n", Utf16ToUtf8(r.Id).c_str(), Utf16ToUtf8(r.Type).c_str(),
        Utf16ToUtf8(r.Status).c_str(), static_cast<int>(r.Duration));
}

// Every listed call whose status has come, as if its status lines had just
// come; the others are left to their own later lines.
void ApplyRecoveredCalls() {
  RecoveredCall calls[kRecoveredCalls];
  const int n = Model.RecoveredCount < kRecoveredCalls ? Model.RecoveredCount : kRecoveredCalls;
  for (int k = 0; k < n; ++k) calls[k] = Model.Recovered[k];
  CancelCallRecovery();  // the lines below are the call handler's

  auto heard = [](const RecoveredCall& r) { return !(r.Awaiting & ANSWER_STATUS) && r.Status[0] != 0; };
  // Ended while the program asked: a call of the table ends as usual.
  for (int k = 0; k < n; ++k)
    if (heard(calls[k]) && IsEnd(calls[k].Status) && FindCall(calls[k].Id) >= 0) Feed(calls[k].Id, calls[k].Status);
  // The table's own entries are set aside (what Skype said of their partner
  // is kept when it did not say it again), so that the calls come back in
  // an order that keeps them all.
  for (int k = 0; k < n; ++k) {
    RecoveredCall& r = calls[k];
    if (!heard(r) || IsEnd(r.Status)) continue;
    const int slot = FindCall(r.Id);
    if (slot < 0) continue;
    if (r.Awaiting & ANSWER_HANDLE) TextCopy(r.PartnerHandle, Model.CallPartnerHandle[slot]);
    if (r.Awaiting & ANSWER_NAME) TextCopy(r.PartnerName, Model.CallPartnerName[slot]);
    r.Awaiting = static_cast<std::uint8_t>(r.Awaiting & ~(ANSWER_HANDLE | ANSWER_NAME));
    RemoveCall(slot);
  }
  if (Model.CallCount == 0) {
    Model.IncomingRinging = 0;
    Model.OutgoingCall = 0;
  }
  for (bool ringing : {false, true})
    for (int k = 0; k < n; ++k)
      if (heard(calls[k]) && !IsEnd(calls[k].Status) && RingsHere(calls[k]) == ringing) Restore(calls[k]);
}

void FinishWhenAllAnswered() {
  for (int k = 0; k < Model.RecoveredCount && k < kRecoveredCalls; ++k)
    if (Model.Recovered[k].Awaiting) return;
  ApplyRecoveredCalls();
}

}  // namespace

void RecoverActiveCalls() {
  Model.ActiveCallsDue = 1;
  // A new question replaces one still unanswered (its answer may never come
  // after a link loss); a late answer is still taken.
  Model.AwaitActiveCalls = 0;
}

void CancelCallRecovery() {
  Model.AwaitActiveCalls = 0;
  Model.RecoveryQueriesDue = 0;
  Model.RecoveredCount = 0;
  for (auto& r : Model.Recovered) r = RecoveredCall{};
}

bool CallRecoveryStepDue() {
  return Model.RecoveryQueriesDue || (Model.ActiveCallsDue && Model.ContactsReady == 1);
}

void SendCallRecoveryStep() {
  if (Model.RecoveryQueriesDue) {
    Model.RecoveryQueriesDue = 0;
    for (int k = 0; k < Model.RecoveredCount && k < kRecoveredCalls; ++k) {
      char16_t id[kCallIdChars];
      TextCopy(id, Model.Recovered[k].Id);
      for (const auto& q : kQuestions) {
        char16_t command[64];
        TextClear(command);
        TextCopy(command, u"get call ");
        TextAppend(command, id);
        TextAppend(command, q.asked);
        SendCommand(command);
      }
    }
    return;
  }
  if (Model.ActiveCallsDue && Model.ContactsReady == 1) {
    Model.ActiveCallsDue = 0;
    Model.AwaitActiveCalls = 1;
    char16_t command[] = u"search activecalls";
    SendCommand(command);
  }
}

void OnActiveCalls(const char16_t* line) {
  if (Model.AwaitActiveCalls != 1) return;
  Model.AwaitActiveCalls = 0;
  CancelCallRecovery();
  const char16_t* p = TextFind(line, u' ');
  int n = 0;
  while (p && *p) {
    while (*p == u' ' || *p == u',') ++p;
    std::size_t length = 0;
    while (p[length] && p[length] != u' ' && p[length] != u',') ++length;
    if (length == 0) break;
    if (n < kRecoveredCalls) {
      RecoveredCall& r = Model.Recovered[n++];
      TextCopy(r.Id, p, length);  // cut to 7 characters, as call lines are
      r.Awaiting = ANSWER_ALL;
    } else {
      Trace("ACTIVE CALL %s not asked about: %d calls already\n", Utf16ToUtf8(std::u16string(p, length)).c_str(),
            kRecoveredCalls);
    }
    p += length;
  }
  Model.RecoveredCount = n;
  Trace("ACTIVE CALLS = %d\n", n);

  // A call of the table that Skype no longer lists ended unheard.
  for (int slot = Model.CallCount - 1; slot >= 0; --slot) {
    if (slot >= kMaxCalls) continue;
    char16_t id[kCallIdChars];
    TextCopy(id, Model.CallId[slot]);
    if (!FindRecovered(id)) Feed(id, u"FINISHED");
  }
  if (n > 0) Model.RecoveryQueriesDue = 1;
}

bool TakeRecoveryAnswer(const char16_t* rest) {
  if (Model.RecoveredCount == 0) return false;
  std::size_t idLength = 0;
  while (rest[idLength] && rest[idLength] != u' ') ++idLength;
  char16_t id[kCallIdChars];
  TextClear(id);
  TextCopy(id, rest, idLength);
  RecoveredCall* r = FindRecovered(id);
  if (!r || rest[idLength] != u' ') return false;
  const char16_t* property = rest + idLength + 1;
  for (const auto& q : kQuestions) {
    const std::size_t length = TextLen(q.property);
    if (!TextStartsWith(property, q.property) || (property[length] != u' ' && property[length] != 0)) continue;
    const char16_t* value = property[length] ? property + length + 1 : u"";
    switch (q.answer) {
      case ANSWER_TYPE: TextClear(r->Type), TextCopy(r->Type, value); break;
      case ANSWER_HANDLE: TextClear(r->PartnerHandle), TextCopy(r->PartnerHandle, value, 63); break;
      case ANSWER_NAME: TextClear(r->PartnerName), TextCopy(r->PartnerName, value, 63); break;
      case ANSWER_DURATION: {
        std::int32_t seconds = 0;
        for (const char16_t* d = value; *d >= u'0' && *d <= u'9' && seconds < 100000000; ++d)
          seconds = seconds * 10 + (*d - u'0');
        r->Duration = seconds;
        break;
      }
      case ANSWER_STATUS: TextClear(r->Status), TextCopy(r->Status, value); break;
      default: break;
    }
    r->Awaiting = static_cast<std::uint8_t>(r->Awaiting & ~q.answer);
    FinishWhenAllAnswered();
    return true;
  }
  return false;
}

void OnRecoveryError() {
  if (Model.RecoveredCount > 0 && !Model.RecoveryQueriesDue) ApplyRecoveredCalls();
}

}  // namespace tl
