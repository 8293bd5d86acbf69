// Handset keys: the key table and the two key handlers.
//
// A raw key code becomes a key function through the table the KeyTable file
// fills; the handlers then decide from UiState what the key means. In
// synchronous mode the handset mirrors Skype's own window (it moves Skype's
// selection, types into it, presses its buttons); in the other mode it keeps
// its own cursors. Each key ends with one numbered action.
#include "ui/keys.h"

#include <climits>
#include <vector>

#include "app/frame_services.h"
#include "app/peer.h"
#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "handset/handset_state.h"
#include "platform/platform.h"
#include "skype/commands.h"
#include "skype/model.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "ui/actions.h"
#include "ui/hotkeys.h"
#include "ui/ui_loop.h"
#include "ui/ui_state.h"

namespace tl {

// ------------------------------------------------------------ synthetic keys
void SynthesiseKeyDown(unsigned char vk) {
  Sys.keys->KeyEvent(vk, kSyntheticScan, kKeyDownFlags);
}

void SynthesiseKeyUp(unsigned char vk) {
  Sys.keys->KeyEvent(vk, kSyntheticScan, kKeyUpFlags);
}

void SynthesiseKey(unsigned char vk) {
  SynthesiseKeyDown(vk);
  SynthesiseKeyUp(vk);
}

bool PeerHasForeground(const char* what) {
  WindowHandle front = Sys.keys->ForegroundWindow();
  if (front != 0 && IsPeerImage(Sys.skype->WindowImageName(front))) return true;
  Trace("KEYS: %s not typed: the window in front is not %s's\n", what, Utf16ToUtf8(PeerImageName().c_str()).c_str());
  return false;
}

// ----------------------------------------------------------------- key table
namespace {

// The file is small; anything past this is not a key table.
constexpr std::size_t kKeyTableMaxBytes = 1 << 20;
// Records are read as lines of at most this many characters; the rest of a
// longer line is read as further records.
constexpr std::size_t kChunkChars = 19;

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number at `s` (zero-terminated): leading blanks, an optional
// sign and "0x", then digits up to the first other character. No digits read
// as 0; values beyond 32 bits saturate.
long long ParseHex(const unsigned char* s) {
  while (IsBlank(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexValue(s[2]) >= 0) s += 2;
  long long v = 0;
  for (; HexValue(*s) >= 0; ++s) {
    v = v * 16 + HexValue(*s);
    if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;  // stays out of every range
  }
  return negative ? -v : v;
}

// One record: the raw key code at position 2 and its key function at 7.
void ParseRecord(const unsigned char* chunk, std::size_t length) {
  if (chunk[0] == ';' || chunk[0] == '#') return;
  long long code = length > 2 ? ParseHex(chunk + 2) : 0;
  long long function = length > 7 ? ParseHex(chunk + 7) : 0;
  if (code < 0 || code >= kKeyTableSize) return;
  if (function > INT_MAX) function = INT_MAX;
  if (function < INT_MIN) function = INT_MIN;
  Keys.KeyTable[code] = static_cast<std::int32_t>(function);
}

}  // namespace

bool LoadKeyTable() {
  std::u16string path = std::u16string(App.ProgramFolder) + u"\\KeyTable";
  std::vector<unsigned char> bytes;
  if (!Sys.files->ReadFile(path, &bytes, kKeyTableMaxBytes)) return false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // A line-oriented read of at most kChunkChars characters: up to and
    // including a newline, or until the chunk is full.
    unsigned char chunk[kChunkChars + 1] = {};
    std::size_t n = 0;
    while (n < kChunkChars && at < bytes.size()) {
      unsigned char c = bytes[at++];
      chunk[n++] = c;
      if (c == '\n') break;
    }
    // The record's text ends at its first NUL, as a C string would.
    std::size_t length = 0;
    while (length < n && chunk[length]) ++length;
    ParseRecord(chunk, length);
  }
  return true;
}

// ------------------------------------------------------------- key handlers
namespace {

int KeyFunctionOf(int code) { return code >= 0 && code < kKeyTableSize ? Keys.KeyTable[code] : KEY_NONE; }

bool IsDigitKey(int f) { return f >= KEY_1 && f <= KEY_HASH; }
bool IsDigitOrPlus(int f) { return IsDigitKey(f) || f == KEY_PLUS; }
bool IsBack(int f) { return f == KEY_BACK || f == KEY_BACK2; }

std::int32_t CharOfKey(int f) {
  if (f >= KEY_1 && f <= KEY_9) return u'1' + (f - KEY_1);
  switch (f) {
    case KEY_STAR: return u'*';
    case KEY_0: return u'0';
    case KEY_HASH: return u'#';
    case KEY_PLUS: return u'+';
    default: return 0;
  }
}

void ShowContrastService() {
  if (FrameServices) FrameServices->ShowContrast();
}
void VolumeUpService() {
  if (FrameServices) FrameServices->VolumeUp();
}
void VolumeDownService() {
  if (FrameServices) FrameServices->VolumeDown();
}

void SelectFirst() {
  Model.ContactCursor = 0;
  TextCopy(Model.TargetHandle, Model.ContactHandle[0]);
  TextCopy(Model.TargetName, Model.ContactName[0]);
  RequestRedraw();
}

void ContrastStepUp() {
  if (App.ContrastLevel <= App.ContrastLow + 23) App.ContrastLevel += 3;
  ShowContrastScreen(App.ContrastLevel);
}

void ContrastStepDown() {
  if (App.ContrastLevel >= App.ContrastLow + 2) App.ContrastLevel -= 3;
  ShowContrastScreen(App.ContrastLevel);
}

std::uint8_t HoldOf(int slot) { return slot >= 0 && slot < kMaxCalls ? Model.CallHold[slot] : 0; }

// The key moved Skype's own focus; the focused-contact report it causes must
// not turn the screen into the search screen.
void KeepStateOnNextFocus() { Model.FocusOrigin = ModelState::kFocusKeepState; }

// ------------------------------------------------------------ state tables
// One function per state (or per group of states sharing a table): given the
// key function and the mode, it makes the state's direct effects, sets the
// new UiState and returns the action that ends the key. A key a state does
// not list returns ACT_NONE and leaves UiState as it is.
using StateKeys = ActionNumber (*)(int f, bool sync);

// Idle (1) and call error (12). Every key first empties the call table.
ActionNumber IdleKeys(int f, bool sync) {
  ClearCalls();
  Model.CallHold[0] = Model.CallHold[1] = 0;
  ShowContrastService();
  if (f == KEY_END) {
    for (auto& e : Model.MissedList) e.MissedUnseen = 0;
    Ui.UiState = UI_IDLE;
    RequestRedraw();
    if (sync) KeepStateOnNextFocus();
    return ACT_DISMISS;
  }
  if (f == KEY_OK || f == KEY_UP || f == KEY_DOWN) {
    if (!sync) {
      Ui.UiState = UI_CONTACTS;
      SelectFirst();
      return ACT_NONE;
    }
    // Skype's list does the browsing; only with at most one contact does
    // the handset show its own list, and then only for OK.
    if (Model.ContactCount > 1) {
      Model.SearchStep = 1;
      Model.LastKeyChar = 0;
      SelectFirst();
      return ACT_OPEN_CONTACTS;
    }
    if (f != KEY_OK) return ACT_NONE;
    Ui.UiState = UI_CONTACTS;
    SelectFirst();
    return ACT_OPEN_CONTACTS;
  }
  if (IsBack(f)) {
    Ui.UiState = UI_MISSED;
    Model.MissedCursor = 0;
    return ACT_PICK_MISSED;
  }
  if (f == KEY_SEND) {
    Ui.UiState = UI_DIALED;
    Model.DialedCursor = 0;
    return ACT_PICK_DIALED;
  }
  if (f == KEY_MUTE_RECEIVED) {
    Model.ReceivedCursor = 0;
    Ui.UiState = UI_RECEIVED;
    return ACT_PICK_RECEIVED;
  }
  if (f == KEY_CONTRAST_UP) {
    ContrastStepUp();
    return ACT_NONE;
  }
  if (f == KEY_CONTRAST_DOWN) {
    ContrastStepDown();
    return ACT_NONE;
  }
  if (IsDigitOrPlus(f)) {
    Model.LastKeyChar = CharOfKey(f);
    if (sync) FocusSkype();
    Ui.UiState = UI_DIAL;
    return ACT_DIGIT;
  }
  return ACT_NONE;
}

// Dial (2). In synchronous mode the number is typed into Skype's own field
// as well, so Skype is brought forward first.
ActionNumber DialKeys(int f, bool sync) {
  if (sync) {
    FocusSkype();
    Sys.clock->SleepMs(200);
    Model.LastKeyChar = 0;
    // Only a run of KEY_BACK keeps Skype's field selected for deleting.
    if (f != KEY_BACK) Keys.DeleteStarted = 0;
  }
  if (f == KEY_OK || f == KEY_UP || f == KEY_DOWN) {
    if (sync) {
      Ui.UiState = UI_IDLE;
      SelectFirst();
      return ACT_OPEN_CONTACTS;
    }
    if (f == KEY_OK) {
      Ui.UiState = UI_CONTACTS;
      SelectFirst();
    }
    return ACT_NONE;
  }
  if (sync ? f == KEY_BACK : IsBack(f)) {
    Ui.UiState = UI_DIAL;
    if (sync) {
      KeepStateOnNextFocus();
      if (PeerHasForeground("delete")) {
        if (Keys.DeleteStarted == 0) SynthesiseKey(VK_TAB_KEY);
        Keys.DeleteStarted = 1;
        SynthesiseKey(VK_RIGHT_KEY);
        SynthesiseKey(VK_BACK_KEY);
      }
    }
    return ACT_DELETE;
  }
  if (f == KEY_SEND) {
    Ui.UiState = UI_OUTGOING;
    return ACT_DIAL_TYPED;
  }
  if (f == KEY_END) {
    Ui.UiState = UI_IDLE;
    if (!sync) return ACT_CLEAR;
    KeepStateOnNextFocus();
    return ACT_DISMISS;
  }
  if (IsDigitOrPlus(f)) {
    Model.LastKeyChar = CharOfKey(f);
    Ui.UiState = UI_DIAL;
    return ACT_DIGIT;
  }
  return ACT_NONE;
}

// Incoming call (3).
ActionNumber IncomingKeys(int f, bool sync) {
  if (f == KEY_UP) VolumeUpService();
  if (f == KEY_DOWN) VolumeDownService();
  if (IsBack(f)) {
    Ui.UiState = UI_IDLE;
    return ACT_REFUSE;
  }
  if (f == KEY_SEND) {
    Ui.UiState = UI_TALK;
    return ACT_ANSWER;
  }
  if (f == KEY_END) {
    Ui.UiState = UI_IDLE;
    if (sync) KeepStateOnNextFocus();
    return ACT_REFUSE;
  }
  return ACT_NONE;
}

// Talk (4).
ActionNumber TalkKeys(int f, bool sync) {
  if (f == KEY_OK) {
    if (sync) {
      SelectFirst();
      return ACT_BROWSE_CONTACTS;
    }
    Ui.UiState = UI_TALK_CONTACTS;
    Model.ContactCursor = 0;
    TextCopy(Model.TargetHandle, Model.ContactHandle[0]);
    RequestRedraw();
    return ACT_NONE;
  }
  if (f == KEY_UP) VolumeUpService();
  if (f == KEY_DOWN) VolumeDownService();
  if (IsBack(f)) {
    Ui.UiState = UI_IDLE;
    return ACT_HANGUP;
  }
  if (f == KEY_SEND) {
    if (Model.CallHold[0] == 1) return ACT_ANSWER;
    if (Model.CallHold[0] == 0) return ACT_HOLD;
    return ACT_NONE;  // held by the partner
  }
  if (f == KEY_END) {
    Ui.UiState = UI_IDLE;
    if (sync) KeepStateOnNextFocus();
    return ACT_HANGUP;
  }
  // Tones; in synchronous mode not while the call is held.
  if (IsDigitKey(f) && (!sync || Model.CallHold[0] == 0)) {
    Model.LastKeyChar = CharOfKey(f);
    return ACT_DTMF;
  }
  return ACT_NONE;
}

// Contact list (5).
ActionNumber ContactsKeys(int f, bool sync) {
  if (f == KEY_UP) return ACT_CONTACT_UP;
  if (f == KEY_DOWN) return ACT_CONTACT_DOWN;
  if (IsBack(f)) {
    Ui.UiState = UI_IDLE;
    return ACT_CLEAR;
  }
  if (f == KEY_SEND) {
    Ui.UiState = UI_OUTGOING;
    return ACT_DIAL;
  }
  if (f == KEY_END) {
    Ui.UiState = UI_IDLE;
    if (sync) KeepStateOnNextFocus();
    return ACT_CLEAR;
  }
  if (IsDigitKey(f)) {
    Model.LastKeyChar = CharOfKey(f);
    return ACT_LETTER;
  }
  return ACT_NONE;
}

// Two calls (6); UiState stays.
ActionNumber TwoCallsKeys(int f, bool) {
  if (f == KEY_OK) return ACT_CONFERENCE;
  if (IsBack(f) || f == KEY_END) return ACT_HANGUP;
  if (f == KEY_SEND) {
    std::uint8_t hold = HoldOf(Model.CallIndex);
    if (hold == 1) return ACT_ANSWER;
    if (hold == 0) return ACT_HOLD;
    return ACT_NONE;
  }
  if (f == KEY_UP || f == KEY_DOWN) SelectNextCall();
  return ACT_NONE;
}

// Conference (7).
ActionNumber ConferenceKeys(int f, bool sync) {
  if (f == KEY_OK) SelectNextCall();
  if (f == KEY_UP) VolumeUpService();
  if (f == KEY_DOWN) VolumeDownService();
  if (IsBack(f)) return ACT_HANGUP;
  if (f == KEY_SEND) {
    if (Model.CallHold[0] == 1) return ACT_RESUME_BOTH;
    if (Model.CallHold[0] == 0) return ACT_HOLD_BOTH;
    return ACT_NONE;
  }
  if (f == KEY_END) {
    Ui.UiState = sync ? UI_IDLE : UI_CONFERENCE;
    return ACT_HANGUP_BOTH;
  }
  return ACT_NONE;
}

// Contacts during a call (8).
ActionNumber TalkContactsKeys(int f, bool) {
  if (f == KEY_UP) return ACT_CONTACT_UP;
  if (f == KEY_DOWN) return ACT_CONTACT_DOWN;
  if (IsBack(f) || f == KEY_END) {
    Ui.UiState = UI_TALK;
    RequestRedraw();
    return ACT_NONE;
  }
  if (f == KEY_SEND) return ACT_DIAL;
  if (IsDigitKey(f)) {
    Model.LastKeyChar = CharOfKey(f);
    return ACT_LETTER;
  }
  return ACT_NONE;
}

// The three call histories share one table; what differs is the list, the
// action that picks its entry, and a few synchronous-mode rows.
struct HistoryScreen {
  UiStateValue state;
  std::int32_t* cursor;
  std::int32_t count;
  ActionNumber pick;
};

ActionNumber HistoryKeys(const HistoryScreen& h, int f, bool sync) {
  if (f == KEY_OK) {
    if (!sync || h.state == UI_RECEIVED) return ACT_NONE;
    Ui.UiState = UI_IDLE;
    SelectFirst();
    return ACT_OPEN_CONTACTS;
  }
  if (f == KEY_SEND) {
    if (sync && h.state == UI_DIALED) {
      if (!Model.DialedList[0].Name[0]) return ACT_NONE;
      Ui.UiState = UI_TALK;
    }
    return ACT_DIAL;
  }
  if (f == KEY_END) {
    Ui.UiState = UI_IDLE;
    if (sync && h.state != UI_RECEIVED) KeepStateOnNextFocus();
    return ACT_CLEAR;
  }
  if ((f == KEY_UP || f == KEY_DOWN) && h.count > 0) {
    std::int32_t& c = *h.cursor;
    if (f == KEY_UP)
      c = c <= 0 ? h.count - 1 : c - 1;
    else
      c = c >= h.count - 1 ? 0 : c + 1;
    return h.pick;
  }
  return ACT_NONE;
}

// Dialled (9), missed (11), received (31).
ActionNumber DialedKeys(int f, bool sync) {
  return HistoryKeys({UI_DIALED, &Model.DialedCursor, Model.DialedCount, ACT_PICK_DIALED}, f, sync);
}
ActionNumber MissedKeys(int f, bool sync) {
  return HistoryKeys({UI_MISSED, &Model.MissedCursor, Model.MissedCount, ACT_PICK_MISSED}, f, sync);
}
ActionNumber ReceivedKeys(int f, bool sync) {
  return HistoryKeys({UI_RECEIVED, &Model.ReceivedCursor, Model.ReceivedCount, ACT_PICK_RECEIVED}, f, sync);
}

// Call waiting (10); the screen becomes the two-calls screen.
ActionNumber WaitingKeys(int f, bool) {
  if (f == KEY_OK || f == KEY_SEND) {
    Ui.UiState = UI_TWO_CALLS;
    return ACT_ANSWER;
  }
  if (IsBack(f)) {
    Ui.UiState = UI_TWO_CALLS;
    return ACT_HANGUP;
  }
  if (f == KEY_END) {
    Ui.UiState = UI_TWO_CALLS;
    return ACT_REFUSE;
  }
  if (f == KEY_UP) VolumeUpService();
  if (f == KEY_DOWN) VolumeDownService();
  return ACT_NONE;
}

// Outgoing call (13).
ActionNumber OutgoingKeys(int f, bool) {
  if (f == KEY_UP || f == KEY_DOWN) {
    Ui.UiState = UI_TALK;
    if (f == KEY_UP)
      VolumeUpService();
    else
      VolumeDownService();
    return ACT_NONE;
  }
  if (IsBack(f) || f == KEY_END) {
    Ui.UiState = UI_IDLE;
    return ACT_HANGUP;
  }
  return ACT_NONE;
}

// Contact focused in Skype while idle (14), synchronous mode: the keys work
// Skype's own list through its buttons.
ActionNumber SearchKeysSynchronous(int f) {
  if (IsBack(f)) {
    KeepStateOnNextFocus();
    return ACT_SKYPE_NO;
  }
  if (f == KEY_OK) {
    Model.ContactCursor = 0;
    RequestRedraw();
    return ACT_CLEAR;
  }
  if (f == KEY_END) {
    Ui.UiState = UI_IDLE;
    RequestRedraw();
    KeepStateOnNextFocus();
    return ACT_DISMISS;
  }
  if (f == KEY_SEND) return ACT_CALL_FOCUSED;
  if (f == KEY_UP) return ACT_SKYPE_UP;
  if (f == KEY_DOWN) return ACT_SKYPE_DOWN;
  if (IsDigitOrPlus(f)) {
    Model.LastKeyChar = CharOfKey(f);
    return ACT_SKYPE_LETTER;
  }
  return ACT_NONE;
}

// Up and Down typed into the peer's contact list, which "focus" has brought
// forward.
void TypeArrow(int f) {
  if (f != KEY_UP && f != KEY_DOWN) return;
  if (!PeerHasForeground(f == KEY_UP ? "up" : "down")) return;
  SynthesiseKey(f == KEY_UP ? VK_UP_KEY : VK_DOWN_KEY);
}

// The same state in the other mode: the arrows are typed into Skype.
ActionNumber SearchKeysOther(int f) {
  FocusSkype();
  if (f == KEY_END) {
    Ui.UiState = UI_IDLE;
    RequestRedraw();
    return ACT_DISMISS;
  }
  if (f == KEY_SEND) {
    Ui.UiState = UI_TALK;
    return ACT_CALL_FOCUSED;
  }
  TypeArrow(f);
  return ACT_NONE;
}

ActionNumber SearchKeys(int f, bool sync) { return sync ? SearchKeysSynchronous(f) : SearchKeysOther(f); }

// Contact focused in Skype during a call (18).
ActionNumber TalkSearchKeys(int f, bool sync) {
  FocusSkype();
  if (f == KEY_END) {
    Ui.UiState = UI_TALK;
    RequestRedraw();
    return ACT_NONE;
  }
  if (f == KEY_SEND) return ACT_CALL_FOCUSED;
  TypeArrow(f);
  if (sync && f == KEY_OK) {
    SelectFirst();
    return ACT_BROWSE_CONTACTS;
  }
  return ACT_NONE;
}

// Standby (15): any key only wakes the handset.
ActionNumber StandbyKeys(int, bool) {
  Ui.LogoShown = 0;
  Ui.UiState = UI_IDLE;
  RequestRedraw();
  return ACT_NONE;
}

// Volume (16): the volume keys keep the screen, any other key closes it (the
// arrows were already sent back to ReturnState before the table was chosen).
ActionNumber VolumeKeys(int f, bool) {
  if (f != KEY_VOL_UP && f != KEY_VOL_DOWN) {
    Ui.UiState = Ui.ReturnState.load();
    RequestRedraw();
  }
  return ACT_NONE;
}

// Contrast (17): the arrows step the contrast, any other key closes the
// screen; the frame shows the contrast in every case.
ActionNumber ContrastKeys(int f, bool) {
  if (f == KEY_UP) {
    ContrastStepUp();
  } else if (f == KEY_DOWN) {
    ContrastStepDown();
  } else {
    Ui.UiState = Ui.ReturnState.load();
    RequestRedraw();
  }
  ShowContrastService();
  return ACT_NONE;
}

// The states that handle keys. Loading (21), disconnected (30) and values no
// one sets have no entry: a key there has no per-state effect.
struct StateKeyTable {
  UiStateValue state;
  StateKeys keys;
};
constexpr StateKeyTable kStateKeys[] = {
    {UI_IDLE, IdleKeys},
    {UI_CALL_ERROR, IdleKeys},
    {UI_DIAL, DialKeys},
    {UI_INCOMING, IncomingKeys},
    {UI_TALK, TalkKeys},
    {UI_CONTACTS, ContactsKeys},
    {UI_TWO_CALLS, TwoCallsKeys},
    {UI_CONFERENCE, ConferenceKeys},
    {UI_TALK_CONTACTS, TalkContactsKeys},
    {UI_DIALED, DialedKeys},
    {UI_MISSED, MissedKeys},
    {UI_RECEIVED, ReceivedKeys},
    {UI_WAITING, WaitingKeys},
    {UI_OUTGOING, OutgoingKeys},
    {UI_SEARCH, SearchKeys},
    {UI_TALK_SEARCH, TalkSearchKeys},
    {UI_STANDBY, StandbyKeys},
    {UI_VOLUME, VolumeKeys},
    {UI_CONTRAST, ContrastKeys},
};

// The per-state part of a key: returns the action number.
ActionNumber HandleInState(int f, bool sync) {
  const int state = Ui.UiState;
  for (const StateKeyTable& row : kStateKeys)
    if (row.state == state) return row.keys(f, sync);
  return ACT_NONE;
}

void HandleKeyIn(int code, bool sync) {
  Keys.Synchronous = sync ? 1 : 0;
  Ui.MarqueeOffset = 0;
  Ui.MarqueeDelay = 3;
  if (sync) Model.FocusOrigin = 0;

  // Not attached, not online or not logged in: the key restarts the attach
  // handshake and the UI reset instead of acting.
  if (Model.SkypeOnline == 0 || Model.UserStatus == STATUS_OFFLINE || Model.UserStatus == STATUS_LOGGEDOUT) {
    RequestRedraw();
    BroadcastDiscover(5);
    Ui.UiState = UI_IDLE;
    App.ResetRequested = 1;
    QueryUserStatus();
    return;
  }
  if (!Model.ContactsReady) {
    Model.ContactsReload = 1;
    return;
  }

  const int f = KeyFunctionOf(code);
  if (f == KEY_VOL_UP) VolumeUpService();
  if (f == KEY_VOL_DOWN) VolumeDownService();
  if (f == KEY_MUTE || f == KEY_MUTE_RECEIVED) SetMute(App.MicOn == 1);
  Ui.ActivityTimer = 15;
  if (Ui.UiState == UI_VOLUME && (f == KEY_UP || f == KEY_DOWN)) Ui.UiState = Ui.ReturnState.load();

  const ActionNumber action = HandleInState(f, sync);

  if (f == KEY_SHORTCUT) SendHotKey();
  if (f == KEY_SHORTCUT2) SendHotKey2();
  if (f == KEY_SPEAKER) {
    Handset.SpeakerRequest = 1;
    Ui.SpeakerManual = Ui.SpeakerManual ? 0 : 1;
    Handset.SpeakerOn = Handset.SpeakerOn ? 0 : 1;
  }
  RunAction(action);
}

}  // namespace

void HandleKeySynchronous(int code) { HandleKeyIn(code, true); }

void HandleKey(int code) { HandleKeyIn(code, false); }

}  // namespace tl
