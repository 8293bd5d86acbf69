// The numbered handset actions. Every key ends with one of them; the UI loop
// runs the reload. All of them run with StateLock held, and their Skype
// commands go out one after another through one shared command buffer.
#include "ui/actions.h"

#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "platform/platform.h"
#include "skype/commands.h"
#include "skype/model.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "ui/keys.h"
#include "ui/ui_loop.h"
#include "ui/ui_state.h"

namespace tl {
namespace {

// The actions' one command buffer (100 units, terminator included). A text
// that would not fit is cut; no command the actions build comes near it.
char16_t Command[100];

// Command = the concatenation of up to four parts.
void Compose(const char16_t* a, const char16_t* b = u"", const char16_t* c = u"",
             const char16_t* d = u"") {
  TextCopy(Command, a);
  TextAppend(Command, b);
  TextAppend(Command, c);
  TextAppend(Command, d);
}

void Send(const char16_t* a, const char16_t* b = u"", const char16_t* c = u"",
          const char16_t* d = u"") {
  Compose(a, b, c, d);
  SendCommand(Command);
}

// The id of call slot k, or the empty text for a slot the table cannot hold.
const char16_t* CallIdOf(int k) { return k >= 0 && k < kMaxCalls ? Model.CallId[k] : u""; }

const char16_t* SelectedCallId() { return CallIdOf(Model.CallIndex); }

// Name of the contact at ContactCursor (empty when the cursor is off the list).
const char16_t* CursorContactName() {
  int p = Model.ContactCursor;
  return p >= 0 && p < kMaxContacts ? Model.ContactName[p] : u"";
}

// One character as a text.
struct Char {
  char16_t text[2];
  explicit Char(std::int32_t c) : text{static_cast<char16_t>(c), 0} {}
};

void ClearTarget() {
  TextClear(Model.TargetHandle);
  TextClear(Model.TargetName);
  Model.TargetLength = 0;
}

// A call slot below CallCount already talks to the contact at ContactCursor.
bool CursorContactInCall() {
  const char16_t* name = CursorContactName();
  for (int k = 0; k < Model.CallCount && k < kMaxCalls; ++k)
    if (TextEqualsN(Model.CallPartnerName[k], name, 32)) return true;
  return false;
}

void RecordDialed(const char16_t* handle, const char16_t* name) {
  PushHistory(HISTORY_DIALED);
  ShortHistoryEntry& e = Model.DialedList[0];
  TextCopy(e.Handle, handle);
  TextCopy(e.Name, name);
  FormatHistoryTime(e.Time, Sys.clock->Now());
}

void EmptyCallSlotNames(int k) {
  TextClear(Model.CallPartnerName[k]);
  TextClear(Model.CallPartnerHandle[k]);
}

void Dial() {
  if (!Model.TargetHandle[0]) return;
  if (CursorContactInCall()) return;
  Trace("Now call... \n");
  Model.OutgoingCall = 1;
  int slot = Model.CallCount == 0 ? 0 : 1;
  EmptyCallSlotNames(slot);
  TextCopy(Model.CallPartnerName[slot], Model.TargetName);
  RecordDialed(Model.TargetHandle, Model.CallPartnerName[slot]);
  Send(u"call ", Model.TargetHandle);
  RequestRedraw();
}

void SetCallStatus(const char16_t* id, const char16_t* status) {
  Send(u"set call ", id, u" status ", status);
}

void Hangup() {
  Trace("Cancel call... \n");
  SetCallStatus(SelectedCallId(), u"finished");
}

void PickHistory(const char16_t* handle, const char16_t* name) {
  ClearTarget();
  TextCopy(Model.TargetHandle, handle);
  TextCopy(Model.TargetName, name);
  RequestRedraw();
}

int HistoryIndex(int cursor) { return cursor >= 0 && cursor < kHistoryEntries ? cursor : 0; }

void ContactTail() {
  int p = Model.ContactCursor;
  if (p < 0 || p >= kMaxContacts) p = Model.ContactCursor = 0;
  Trace("Name position now is %d and the name is %s\n", p + 1,
        Utf16ToUtf8(Model.ContactName[p]).c_str());
  RequestRedraw();
  TextCopy(Model.TargetHandle, Model.ContactHandle[p]);
  TextCopy(Model.TargetName, Model.ContactName[p]);
}

void ContactStep(int delta) {
  Ui.SearchLetter = 0;
  if (Model.ContactCount <= 0) {
    SelectContact(1);
    return;
  }
  int last = Model.ContactCount - 1;
  if (delta < 0)
    Model.ContactCursor = Model.ContactCursor <= 0 ? last : Model.ContactCursor - 1;
  else
    Model.ContactCursor = Model.ContactCursor >= last ? 0 : Model.ContactCursor + 1;
  ContactTail();
}

// Whether the jump to the letter L stops at `name`. In the ordinal order the
// name's first character c decides: c is L or its capital U (L - 32), comes
// after L, or is a capital after U (c < "["); for the keys "#", "*", "0" and
// "1" U lies below the printable characters, so any name stops them. Under
// an order of the system's, where "~tilde" sorts first and would stop every
// letter, and an accented name sorts with its letter: the first name that
// sorts at or after the letter.
bool StopsAtLetter(const char16_t* name, char16_t letter) {
  if (!Sys.strings->OrdinalOrder()) {
    const char16_t text[2] = {letter, 0};
    return CompareNames(name, text) >= 0;
  }
  const char16_t c = name[0], upper = static_cast<char16_t>(letter - 32);
  return c == letter || c == upper || c > letter || (c < u'[' && c > upper);
}

// Makes the first contact from the top at which the jump to the search
// letter stops the cursor contact; with none, the cursor goes to 0.
void LetterSearch() {
  int count = Model.ContactCount < kMaxContacts ? Model.ContactCount : kMaxContacts;
  for (int i = 0; i < count; ++i) {
    Model.ContactCursor = i;
    if (StopsAtLetter(Model.ContactName[i], Ui.SearchLetter)) {
      TextCopy(Model.TargetHandle, Model.ContactHandle[i]);
      TextCopy(Model.TargetName, Model.ContactName[i]);
      return;
    }
  }
  Model.ContactCursor = 0;
}

void OpenContacts() {
  FocusSkype();
  Sys.clock->SleepMs(100);
  Send(u"open contacts");
  Sys.clock->SleepMs(100);
  Send(u"BTN_RELEASED DOWN");
  Sys.clock->SleepMs(10);
  Send(u"BTN_RELEASED UP");
}

void PressAndRelease(const char16_t* button) {
  Send(u"BTN_PRESSED ", button);
  Send(u"BTN_RELEASED ", button);
}

// The letter groups of the keypad, as on a phone.
const char16_t* LetterGroup(std::int32_t key) {
  switch (key) {
    case u'2': return u"abc";
    case u'3': return u"def";
    case u'4': return u"ghi";
    case u'5': return u"jkl";
    case u'6': return u"mno";
    case u'7': return u"pqrs";
    case u'8': return u"tuv";
    case u'9': return u"wxyz";
    default: return nullptr;
  }
}

// Steps SearchLetter for the key in LastKeyChar: the next letter of the key's
// group when the current letter is already in it (wrapping), else the group's
// first letter. "#", "*", "0" and "1" stand for themselves; any other
// character leaves the letter as it is.
void StepSearchLetter(bool upperCase) {
  std::int32_t key = Model.LastKeyChar;
  if (key == u'#' || key == u'*' || key == u'0' || key == u'1') {
    Ui.SearchLetter = static_cast<char16_t>(key);
    return;
  }
  const char16_t* group = LetterGroup(key);
  if (!group) return;
  const char16_t shift = upperCase ? 32 : 0;
  std::size_t n = TextLen(group);
  for (std::size_t i = 0; i < n; ++i) {
    if (Ui.SearchLetter == static_cast<char16_t>(group[i] - shift)) {
      Ui.SearchLetter = static_cast<char16_t>(group[(i + 1) % n] - shift);
      return;
    }
  }
  Ui.SearchLetter = static_cast<char16_t>(group[0] - shift);
}

// ------------------------------------------------------------------ actions
// One function per action number (or per group of numbers that do the same).

void DialTyped() {
  TextCopy(Model.TargetName, Model.TargetHandle);
  Dial();
}

void AnswerSelected() { SetCallStatus(SelectedCallId(), u"inprogress"); }

// The refused call goes into the dialled history as well.
void Refuse() {
  if (Model.CallCount == 1)
    RecordDialed(Model.CallPartnerHandle[0], Model.CallPartnerName[0]);
  else
    RecordDialed(Model.TargetHandle, Model.CallPartnerName[1]);
  Hangup();
}

void HoldSelected() {
  Trace("Cancel call... \n");
  SetCallStatus(SelectedCallId(), u"onhold");
}

void Reload() {
  ClearContacts();
  Model.ContactCount = 0;
  Model.OnlineCount = 0;
  Ui.SearchLetter = 0;
  Model.ContactCursor = 1;
  Trace("Name position now is %d and the name is %s\n", Model.ContactCursor,
        Utf16ToUtf8(Model.ContactName[Model.ContactCursor]).c_str());
  Send(u"search friends");
  Ui.UiState = UI_LOADING;
}

void PickDialed() {
  const ShortHistoryEntry& e = Model.DialedList[HistoryIndex(Model.DialedCursor)];
  PickHistory(e.Handle, e.Name);
}

void PickMissed() {
  MissedHistoryEntry& e = Model.MissedList[HistoryIndex(Model.MissedCursor)];
  PickHistory(e.Handle, e.Name);
  e.MissedUnseen = 0;
}

void PickReceived() {
  const ShortHistoryEntry& e = Model.ReceivedList[HistoryIndex(Model.ReceivedCursor)];
  PickHistory(e.Handle, e.Name);
}

void ContactUp() { ContactStep(-1); }
void ContactDown() { ContactStep(+1); }

void Letter() {
  StepSearchLetter(false);
  ClearTarget();
  Model.TargetName[0] = Ui.SearchLetter;
  if (Ui.SearchLetter) {
    Trace("key = %s\n", Utf16ToUtf8(Model.TargetName).c_str());
    LetterSearch();
    Trace("Name Now is %s\n", Utf16ToUtf8(Model.TargetName).c_str());
  }
  RequestRedraw();
}

void Clear() {
  Trace("Clear The BUFFER\n");
  ClearTarget();
  RequestRedraw();
}

// In synchronous mode the digit is typed into Skype's window as well.
void Digit() {
  Char c(Model.LastKeyChar);
  if (Keys.Synchronous) {
    Send(u"BTN_PRESSED ", c.text);
    Send(u"BTN_RELEASED ", c.text);
  }
  if (Model.TargetLength >= 0 && Model.TargetLength < 31) {
    Model.TargetHandle[Model.TargetLength] = c.text[0];
    ++Model.TargetLength;
    Model.TargetHandle[Model.TargetLength] = 0;
  }
  RequestRedraw();
}

// Deleting the last digit leaves the dial screen.
void Delete() {
  if (Model.TargetLength > 0) {
    if (Model.TargetLength > 63) Model.TargetLength = 63;
    --Model.TargetLength;
    Model.TargetHandle[Model.TargetLength] = 0;
    if (Model.TargetLength == 0) Ui.UiState = UI_IDLE;
  }
  RequestRedraw();
}

void Conference() {
  // Resuming the held calls before joining them is composed but left
  // unsent: Skype joins held calls into the conference by itself.
  for (int k = 0; k < 2; ++k) {
    if (Model.CallHold[k] == 1) Compose(u"set call ", CallIdOf(k), u" status inprogress");
    Sys.clock->SleepMs(1);
  }
  Trace("Cancel call... \n");
  Send(u"set call ", CallIdOf(0), u" JOIN_CONFERENCE ", CallIdOf(1));
}

void Dtmf() {
  Char c(Model.LastKeyChar);
  TextClear(Model.TargetHandle);
  Model.TargetHandle[0] = c.text[0];
  Model.TargetLength = 0;
  Send(u"set call ", SelectedCallId(), u" DTMF ", c.text);
  // The tones show after the partner's name on the talk screen.
  if (TextLenMax(Model.CallPartnerName[0], 64) <= 30) TextAppend(Model.CallPartnerName[0], c.text);
  RequestRedraw();
}

void CallFocused() {
  if (!Model.FocusHandle[0] || CursorContactInCall()) return;
  Model.OutgoingCall = 1;
  Send(u"call ", Model.FocusHandle);
  if (Model.CallCount == 0) {
    EmptyCallSlotNames(0);
    TextCopy(Model.CallPartnerName[0], Model.ShownName);
  }
  RecordDialed(Model.FocusHandle, Model.ShownName);
  RequestRedraw();
}

void SetBothCallsStatus(const char16_t* status) {
  SetCallStatus(CallIdOf(0), status);
  SetCallStatus(CallIdOf(1), status);
}

void HoldBoth() { SetBothCallsStatus(u"onhold"); }
void ResumeBoth() { SetBothCallsStatus(u"inprogress"); }
void HangupBoth() { SetBothCallsStatus(u"finished"); }

void SkypeNo() {
  Send(u"BTN_PRESSED NO");
  Sys.clock->SleepMs(10);
  Send(u"BTN_RELEASED NO");
}

void Dismiss() {
  SkypeNo();
  Sys.clock->SleepMs(10);
  Send(u"MINIMIZE");
  ClearTarget();
  RequestRedraw();
}

// Types the next letter of the key's group into Skype's list.
void SkypeLetter() {
  StepSearchLetter(true);
  Send(u"BTN_PRESSED NO");
  Send(u"BTN_RELEASED NO");
  Sys.clock->SleepMs(10);
  Char c(Ui.SearchLetter);
  Send(u"BTN_PRESSED ", c.text);
  Sys.clock->SleepMs(10);
  Send(u"BTN_RELEASED ", c.text);
}

void SkypeUp() { PressAndRelease(u"UP"); }
void SkypeDown() { PressAndRelease(u"DOWN"); }

void BrowseContacts() {
  Sys.clock->SleepMs(10);
  Send(u"open contacts");
  if (!PeerHasForeground("browse")) return;
  SynthesiseKey(VK_TAB_KEY);
  SynthesiseKey(VK_DOWN_KEY);
  SynthesiseKey(VK_UP_KEY);
}

// Every action number that does something. ACT_NONE, 19 and numbers past
// the last have no entry and do nothing.
struct ActionTable {
  ActionNumber n;
  void (*run)();
};
constexpr ActionTable kActions[] = {
    {ACT_DIAL, Dial},
    {ACT_DIAL_TYPED, DialTyped},
    {ACT_ANSWER, AnswerSelected},
    {ACT_HANGUP, Hangup},
    {ACT_REFUSE, Refuse},
    {ACT_HOLD, HoldSelected},
    {ACT_RESUME, AnswerSelected},
    {ACT_RELOAD, Reload},
    {ACT_PICK_DIALED, PickDialed},
    {ACT_PICK_MISSED, PickMissed},
    {ACT_CONTACT_UP, ContactUp},
    {ACT_CONTACT_DOWN, ContactDown},
    {ACT_LETTER, Letter},
    {ACT_CLEAR, Clear},
    {ACT_DIGIT, Digit},
    {ACT_DELETE, Delete},
    {ACT_CONFERENCE, Conference},
    {ACT_DTMF, Dtmf},
    {ACT_CALL_FOCUSED, CallFocused},
    {ACT_HOLD_BOTH, HoldBoth},
    {ACT_RESUME_BOTH, ResumeBoth},
    {ACT_HANGUP_BOTH, HangupBoth},
    {ACT_OPEN_CONTACTS, OpenContacts},
    {ACT_DISMISS, Dismiss},
    {ACT_SKYPE_NO, SkypeNo},
    {ACT_SKYPE_LETTER, SkypeLetter},
    {ACT_SKYPE_UP, SkypeUp},
    {ACT_SKYPE_DOWN, SkypeDown},
    {ACT_BROWSE_CONTACTS, BrowseContacts},
    {ACT_PICK_RECEIVED, PickReceived},
};

}  // namespace

void RunAction(ActionNumber n) {
  for (const ActionTable& row : kActions) {
    if (row.n == n) {
      row.run();
      return;
    }
  }
}

}  // namespace tl
