// HandleCallNotification: "CALL" + id + property + value.
//
// Keeps the call table (at most two calls), the received and missed
// histories, the handset's mode and loudspeaker in step with Skype's call
// lines, refuses a third call (or a second one while the first still rings)
// and asks for a partner's details through the UI loop's flags.
//
// A line locates its call by the whole id; the hold statuses and the end of a
// call match the first five characters only, as Skype's ids for the legs of
// one call share their start.
#include "app/phone_event.h"
#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "handset/handset_state.h"
#include "skype/model.h"
#include "skype/notifications.h"
#include "skype/sip_state.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "ui/ui_state.h"

namespace tl {
namespace {

constexpr std::size_t kPartnerChars = 32;  // partner values kept in the table and histories

inline std::int64_t Now() { return Sys.clock->Now(); }

inline bool SameCallLeg(const char16_t* a, const char16_t* b) { return TextEqualsN(a, b, 5); }

int CallCountInTable() {
  int n = Model.CallCount;
  if (n < 0) return 0;
  return n > kMaxCalls ? kMaxCalls : n;
}

void SetHold(std::uint8_t hold) {
  int n = CallCountInTable();
  for (int k = 0; k < n; ++k)
    if (SameCallLeg(Model.CallId[k], Model.NotifiedCallId)) Model.CallHold[k] = hold;
}

// A partner line answers the partner query only when it names the call asked
// about: a late answer about another call (one that ended, or one a call
// recovery asked about) would give the selected call a stranger's name.
bool AboutAskedCall(const char16_t* askedId) { return TextEqualsN(Model.NotifiedCallId, askedId, kCallIdChars); }

void OnPartnerHandle(const char16_t* value) {
  ClearTargetHandle();
  TextCopy(Model.TargetHandle, value, 63);
  int slot = Model.CallIndex;
  if (Model.NewCallInfoDue == 1 && AboutAskedCall(Model.NewCallId)) {
    if (ValidSlot(slot)) {
      TextClear(Model.CallPartnerHandle[slot]);
      TextCopy(Model.CallPartnerHandle[slot], Model.TargetHandle, kPartnerChars);
    }
  } else if (Model.MissedInfoDue == 1 && AboutAskedCall(Model.MissedCallId)) {
    TextClear(Model.MissedList[0].Handle);
    TextCopy(Model.MissedList[0].Handle, Model.TargetHandle, kPartnerChars);
  }
  Trace("User <%s> is Calling ! \n", Utf16ToUtf8(Model.TargetHandle).c_str());
}

void OnPartnerName(const char16_t* value) {
  ClearTargetHandle();
  TextCopy(Model.TargetHandle, value, 63);
  int slot = Model.CallIndex;
  if (Model.MissedInfoDue == 1 && AboutAskedCall(Model.MissedCallId)) {
    TextClear(Model.MissedList[0].Name);
    TextCopy(Model.MissedList[0].Name, Model.TargetHandle, kPartnerChars);
    Ui.RedrawNext = 1;
    Model.MissedInfoDue = 0;
  } else if (Model.NewCallInfoDue == 1 && AboutAskedCall(Model.NewCallId)) {
    Model.NewCallInfoDue = 0;
    if (ValidSlot(slot)) {
      TextClear(Model.CallPartnerName[slot]);
      TextCopy(Model.CallPartnerName[slot], Model.TargetHandle, kPartnerChars);
    }
    Ui.RedrawNext = 1;
  }
}

void OnConferenceId(const char16_t* value) {
  Ui.UiState = UI_CONFERENCE;
  Trace("CONFERENCE NO = %s\n", Utf16ToUtf8(value).c_str());
  Model.CallHold[0] = 0;
  Model.CallHold[1] = 0;
}

// One of the five ending statuses.
void EndCall(const char16_t* word) {
  App.MicOn = 1;
  Handset.MuteRequest = 1;
  Ui.RedrawRequest = 1;
  Sys.events->PostPhoneEvent(EVENT_MUTE_CHANGED);

  int count = CallCountInTable();
  int p = -1;
  for (int k = 0; k < count; ++k)
    if (SameCallLeg(Model.CallId[k], Model.NotifiedCallId)) {
      p = k;
      break;
    }

  char16_t keptName[64] = {};
  char16_t keptHandle[64] = {};
  if (p >= 0) {
    Model.CallIndex = p;
    TextCopy(keptName, Model.CallPartnerName[p]);
    TextCopy(keptHandle, Model.CallPartnerHandle[p]);
    Trace("CLEAR ID[%d] - %s\n", p, Utf16ToUtf8(Model.CallId[p]).c_str());
    Trace("calling pos = %d\t", p);
    RemoveCall(p);
    Trace("DEL CALLING NO POS = %d\n", p);
  }

  if (p >= 0 && TextStartsWith(word, u"REFUSED")) {
    char16_t message[kComposeUnits];
    TextClear(message);
    TextCopy(message, u"message ");
    TextAppend(message, keptHandle);
    TextAppend(message, u" ");
    TextAppend(message, u"Sorry, I am not available. I will call you back later");
    SendCommand(message);
  }

  int state = Ui.UiState;
  if (p >= 0 && TextStartsWith(word, u"MISSED") && Model.IncomingRinging == 1 &&
      (state == UI_IDLE || state == UI_INCOMING || state == UI_WAITING || state == UI_RESERVED)) {
    PushHistory(HISTORY_MISSED);
    MissedHistoryEntry& e = Model.MissedList[0];
    FormatHistoryTime(e.Time, Now());
    TextClear(e.Handle);
    TextCopy(e.Handle, keptHandle);
    TextClear(e.Name);
    TextCopy(e.Name, keptName);
    e.MissedUnseen = 1;
    if (keptName[0] == 0) {
      Model.MissedInfoDue = 1;
      TextClear(Model.MissedCallId);
      TextCopy(Model.MissedCallId, Model.NotifiedCallId);
    }
  }

  if (Model.CallCount > 0) {
    Model.CallIndex = Model.CallCount - 1;
    Ui.UiState = UI_TALK;
    if (Model.CallCount == 1) {
      if (TextEquals(Model.CallStatusText[0], u"RINGING")) Ui.UiState = UI_OUTGOING;
      // "INPROGRESS", "ONHOLD" and anything else: the talk screen.
    }
  } else {
    Ui.UiState = UI_IDLE;
    Model.CallSeconds = 0;
  }
  // The SIP bridge's failed call (a refused or unanswered INVITE) would
  // otherwise vanish from the handset at once: its error screen stays long
  // enough to be read (or until a key), with the bridge's reason for the
  // call under it (or else the bridge's problem), then the phone is idle
  // again. A call the bridge gave a reason for (busy, declined: it ends
  // BUSY, FINISHED or REFUSED) gets the screen as well. A real Skype never
  // sends SIPSTATE, so its failed calls end as they always did.
  const bool reasoned = p >= 0 && Sip.Seen && Model.CallCount == 0 &&
                        TakeSipCallReason(Model.NotifiedCallId) != SipCallReason::None;
  if (p >= 0 && Sip.Seen && Model.CallCount == 0 && (reasoned || TextStartsWith(word, u"FAILED"))) {
    TextClear(Model.CallStatusText[0]);
    TextCopy(Model.CallStatusText[0], kSipCallFailed);
    Ui.UiState = UI_CALL_ERROR;
    Ui.FailedCallTimer = kFailedCallSeconds;
    Ui.RedrawNext = 1;
  }
  Model.OutgoingCall = 0;
  Model.IncomingRinging = 0;
  Model.NewCallInfoDue = 0;
}

void OnStatus(const char16_t* word) {
  Trace("CALL STATUS = %s\n", Utf16ToUtf8(word).c_str());
  int slot = Model.CallIndex;
  if (ValidSlot(slot)) {
    TextClear(Model.CallStatusText[slot]);
    TextCopy(Model.CallStatusText[slot], word);
  }

  bool ringing = TextStartsWith(word, u"RINGING");
  if (Ui.SpeakerManual != 1) {
    // A ringing call leaves the loudspeaker alone unless it is the signal for
    // incoming calls; every other status switches it for the call's sound.
    if (!(ringing && Handset.Incoming_Ring != 0)) {
      Handset.SpeakerOn = (ringing && Model.OutgoingCall == 0) ? 1 : 0;
      Handset.SpeakerRequest = 1;
    }
  }

  if (ringing) {
    Ui.ActivityTimer = 15;
    if (Model.CallCount > 1 && Ui.UiState != UI_CONFERENCE) {
      Ui.UiState = UI_WAITING;
    } else if (Model.OutgoingCall == 0) {
      Ui.UiState = UI_INCOMING;
      Model.IncomingRinging = 1;
    }
  } else if (TextStartsWith(word, u"INPROGRESS")) {
    if (Model.CallCount == 1) {
      Ui.UiState = UI_TALK;
      if (Model.CallStart[0] == 0) Model.CallStart[0] = Now();
      if (Model.IncomingRinging == 1) {
        PushHistory(HISTORY_RECEIVED);
        ShortHistoryEntry& e = Model.ReceivedList[0];
        if (ValidSlot(slot)) {
          TextCopy(e.Handle, Model.CallPartnerHandle[slot]);
          TextCopy(e.Name, Model.CallPartnerName[slot], kPartnerChars);
        }
        FormatHistoryTime(e.Time, Now());
      }
    } else if (Ui.UiState == UI_CONFERENCE) {
      // a leg of the conference resumed: nothing more
    } else if (Model.CallCount > 1 && Ui.UiState != UI_TWO_CALLS) {
      int last = Model.CallCount - 1;
      if (ValidSlot(last) && Model.CallStart[last] == 0) Model.CallStart[last] = Now();
      Ui.UiState = UI_TWO_CALLS;
    }
    Model.IncomingRinging = 0;
    if (!(Model.CallCount == 0 && Ui.UiState != UI_TWO_CALLS) && ValidSlot(slot)) Model.CallHold[slot] = 0;
  } else if (TextStartsWith(word, u"REFUSED") || TextStartsWith(word, u"MISSED") ||
             TextStartsWith(word, u"FINISHED") || TextStartsWith(word, u"CANCELLED") ||
             TextStartsWith(word, u"FAILED")) {
    EndCall(word);
  } else if (TextStartsWith(word, u"LOCALHOLD") || TextStartsWith(word, u"ONHOLD")) {
    SetHold(1);
  } else if (TextStartsWith(word, u"REMOTEHOLD")) {
    SetHold(2);
  } else if (TextStartsWith(word, u"ROUTING")) {
    Model.OutgoingCall = 1;
    Ui.UiState = Model.CallCount == 1 ? UI_OUTGOING : UI_TWO_CALLS;
  }
}

}  // namespace

bool CallTableHasRoom() { return !(Model.CallCount >= 2 || (Model.CallCount == 1 && Ui.UiState == UI_INCOMING)); }

void HandleCallNotification(const char16_t* rest) {
  if (rest == nullptr) return;
  TextCopy(Model.PrevNotifiedCallId, Model.NotifiedCallId);
  TextClear(Model.NotifiedCallId);
  std::size_t idLength = 0;
  while (rest[idLength] && rest[idLength] != u' ') ++idLength;
  TextCopy(Model.NotifiedCallId, rest, idLength);  // cut to 7 characters

  bool known = false;
  int count = CallCountInTable();
  for (int k = 0; k < count; ++k)
    if (TextEqualsN(Model.CallId[k], Model.NotifiedCallId, kCallIdChars)) {
      Model.CallIndex = k;
      Trace("CALLING NO POS = %d\n", k);
      known = true;
      break;
    }

  if (rest[idLength] != u' ') return;
  const char16_t* property = rest + idLength + 1;
  enum { HANDLE, NAME, STATUS, CONF } kind;
  if (TextStartsWith(property, u"PARTNER_HANDLE"))
    kind = HANDLE;
  else if (TextStartsWith(property, u"PARTNER_DISPNAME"))
    kind = NAME;
  else if (TextStartsWith(property, u"STATUS"))
    kind = STATUS;
  else if (TextStartsWith(property, u"CONF_ID"))
    kind = CONF;
  else
    return;

  if ((kind == STATUS || kind == CONF) && !known) {
    TextClear(Model.NewCallId);
    TextCopy(Model.NewCallId, Model.NotifiedCallId);
    Model.NewCallInfoDue = 1;
    if (!CallTableHasRoom()) {
      // No room, or the first call still rings: turn the new one away, once.
      if (!TextEquals(Model.NotifiedCallId, Model.PrevNotifiedCallId)) {
        char16_t command[kComposeUnits];
        TextClear(command);
        TextCopy(command, u"set call ");
        TextAppend(command, Model.NotifiedCallId);
        TextAppend(command, u" status finished");
        SendCommand(command);
      }
      Model.NewCallInfoDue = 0;
      return;
    }
    if (Model.CallCount < 0) Model.CallCount = 0;
    ++Model.CallCount;
    Model.CallIndex = Model.CallCount - 1;
    TextClear(Model.CallId[Model.CallIndex]);
    TextCopy(Model.CallId[Model.CallIndex], Model.NotifiedCallId);
    Trace("Call ID[%d] = <%s>\n", Model.CallIndex, Utf16ToUtf8(Model.NotifiedCallId).c_str());
  }

  const char16_t* space = TextFind(property, u' ');
  const char16_t* value;
  if (space)
    value = space + 1;
  else if (kind == NAME && TextEquals(property, u"PARTNER_DISPNAME"))
    value = u"";  // no value, not even its space: an empty name, still the answer
  else
    return;

  switch (kind) {
    case HANDLE: OnPartnerHandle(value); break;
    case NAME: OnPartnerName(value); break;
    case STATUS: OnStatus(value); break;
    case CONF: OnConferenceId(value); break;
  }
  Trace("MODE is %d\n", static_cast<int>(Ui.UiState));
  Ui.RedrawNext = 1;
}

}  // namespace tl
