// ParseNotification: every line Skype sends, by its leading keyword.
//
// Runs on the Skype API thread with StateLock held, so each line changes the
// model as a whole. The parser keeps nothing between lines. Fields are cut to
// their buffers; the limits are listed in docs/skype-input-limits.md.
#include <cstring>

#include "app/phone_event.h"
#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "handset/handset_state.h"
#include "skype/call_recovery.h"
#include "skype/model.h"
#include "skype/notifications.h"
#include "skype/skype_state.h"
#include "skype/sip_state.h"
#include "skype/transport.h"
#include "ui/ui_state.h"

namespace tl {
namespace {

// The text after the first space of `s`, or nullptr when it holds none.
const char16_t* After(const char16_t* s) {
  const char16_t* space = TextFind(s, u' ');
  return space ? space + 1 : nullptr;
}

// Copies the word at `s` (up to its next space or the end) into `out`,
// at most `maxChars` characters; returns the position after the word.
template <std::size_t N>
const char16_t* TakeWord(char16_t (&out)[N], const char16_t* s, std::size_t maxChars) {
  TextClear(out);
  std::size_t n = 0;
  while (s[n] && s[n] != u' ') ++n;
  TextCopy(out, s, n < maxChars ? n : maxChars);
  return s + n;
}

// Position of `handle` among the valid contacts, or ContactCount. Skype
// names are case-insensitive, and Skype need not answer in the letter case
// its list gave, so case is ignored. Both sides are cut to 63 characters.
int FindContact(const char16_t* handle) {
  int n = Model.ContactCount;
  if (n > kMaxContacts) n = kMaxContacts;
  for (int i = 0; i < n; ++i)
    if (TextEqualsI(Model.ContactHandle[i], handle)) return i;
  return Model.ContactCount;
}

inline bool InList(int i) { return i >= 0 && i < Model.ContactCount && i < kMaxContacts; }
inline bool InTable(int i) { return i >= 0 && i < kMaxContacts; }

// Writes a contact's name from a reply: emptied first, at most 63 characters.
void StoreName(int i, const char16_t* value) {
  TextClear(Model.ContactName[i]);
  TextCopy(Model.ContactName[i], value, kHandleChars - 1);
}

// The banner is overwritten over its first 16 characters only.
void StampBanner(const char16_t (&text)[17]) {
  std::memcpy(Model.LoadingBanner, text, 16 * sizeof(char16_t));
}

void OnUserStatus(const char16_t* line) {
  Ui.ActivityTimer = 15;
  const char16_t* word = After(line);
  if (!word) return;
  std::int32_t old = Model.UserStatus;
  std::int32_t now = old;
  StatusFromWord(word, &now);
  Model.UserStatus = now;
  // Only a logged-in status counts as "the user has just logged in": a
  // logged-out Skype answers LOGGEDOUT to the status query every second, and
  // each answer would otherwise start the whole contact loading again.
  if ((old == STATUS_OFFLINE || old == STATUS_LOGGEDOUT) && now >= 1 && now != STATUS_LOGGEDOUT) {
    Model.ContactsReload = 1;
    MarkContactsNotReady();
  }
  Ui.RedrawRequest = 1;
}

void OnSkypeVersion(const char16_t* line) {
  Ui.ActivityTimer = 15;
  const char16_t* version = After(line);
  if (!version) return;
  if (version[0] >= u'1' && version[0] <= u'3') Model.SkypeMajorVersion = version[0] - u'0';
}

void OnConnStatus(const char16_t* line) {
  const char16_t* word = After(line);
  if (!word) return;
  if (TextStartsWith(word, u"ONLINE")) {
    Model.SkypeOnline = 1;
    Model.ContactsReload = 1;
    MarkContactsNotReady();
  } else if (TextStartsWith(word, u"OFFLINE") || TextStartsWith(word, u"LOGGEDOUT")) {
    Model.SkypeOnline = 0;
  } else if (Model.SkypeOnline == 1) {
    Model.ContactsReload = 1;
    MarkContactsNotReady();
  }
  Ui.UiState = UI_DISCONNECTED;
}

void OnContactsFocused(const char16_t* line) {
  Ui.MarqueeOffset = 0;
  if (Model.ContactsReady == 0) return;
  const char16_t* first = After(line);
  const char16_t* handle = first ? After(first) : nullptr;
  if (!handle || !*handle) return;

  TextClear(Model.FocusHandle);
  TextCopy(Model.FocusHandle, handle, 63);

  if (Model.SearchStep != 0) {
    if (Model.FocusHandle[0] == Model.LastKeyChar) {
      Model.SearchStep = 0;
      Ui.RedrawNext = 1;
      Ui.UiState = UI_DIAL;
      return;
    }
    if (Model.LastKeyChar == 0) {
      Model.SearchStep = 0;
      Ui.RedrawNext = 1;
      Ui.UiState = UI_SEARCH;
      return;
    }
  }

  int state = Ui.UiState;
  bool looking = state == UI_IDLE || state == UI_STANDBY || state == UI_SEARCH || state == UI_TALK ||
                 state == UI_TALK_SEARCH;
  if (Model.ContactsReady != 1 || !looking) return;

  int i = FindContact(Model.FocusHandle);
  if (!InList(i)) {
    Model.ShownStatus = STATUS_UNAUTHORISED;
    TextClear(Model.ShownName);
    TextCopy(Model.ShownName, u"NOT FOUND");
    TextClear(Model.FocusHandle);
    TextCopy(Model.FocusHandle, u"              ");
    Ui.RedrawNext = 1;
    return;
  }
  Model.ShownStatus = Model.ContactStatus[i];
  Ui.ActivityTimer = 15;
  TextClear(Model.ShownName);
  TextCopy(Model.ShownName, Model.ContactName[i]);
  Ui.RedrawNext = 1;
  if (Model.FocusOrigin == ModelState::kFocusKeepState) {
    Model.FocusOrigin = 0;
  } else if (state == UI_IDLE || state == UI_STANDBY) {
    Ui.UiState = UI_SEARCH;
  } else if (state == UI_TALK) {
    Ui.UiState = UI_TALK_SEARCH;
  }
}

void OnError(const char16_t* line) {
  const char16_t* rest = After(line);
  if (!rest) return;
  char16_t a = rest[0], b = a ? rest[1] : 0;
  const char16_t* text = u"INTERNAL   ERROR";
  bool failedCall = false, other = false;
  if (a == u'9' && b == u'2') {
    text = u"INVALID    PSTN Number", failedCall = true;
  } else if (a == u'9' && b == u'1') {
    text = u"CANNOT CALLEMERGENT NO", failedCall = true;
  } else if (a == u'2' && b == u'2') {
    text = u"CANNOT HOLD";
  } else if (a == u'2' && b == u'3') {
    text = u"CANNOT RESUME";
  } else if (a == u'4' && b == u'1') {
    text = u"CALL NOT ACTIVE";
  } else {
    other = true;
  }
  int slot = Model.CallIndex;
  if (slot >= 0 && slot < kMaxCalls) {
    TextClear(Model.CallStatusText[slot]);
    TextCopy(Model.CallStatusText[slot], text);
  }
  if (failedCall) {
    Ui.UiState = UI_CALL_ERROR;
    Model.OutgoingCall = 0;
  } else if (other) {
    Ui.UiState = UI_CALL_ERROR;
  }
  Ui.RedrawNext = 1;
  Model.NameStepDue = 0;
  Model.StatusStepDue = 0;
  Model.NewCallInfoDue = 0;
  Model.MissedInfoDue = 0;
  OnRecoveryError();
}

void OnMute(const char16_t* line) {
  const char16_t* word = After(line);
  if (!word) return;
  App.MicOn = TextEquals(word, u"ON") ? 0 : 1;
  Handset.MuteRequest = 1;
  Ui.RedrawRequest = 1;
  Sys.events->PostPhoneEvent(EVENT_MUTE_CHANGED);
}

// The answer to "search friends": handles separated by ", ". A handle ends
// two characters before the next space (the comma is not part of it), so a
// list whose handles are joined by a bare space loses the last character of
// each but the final one; that is how Skype's list has always been read.
void OnUsers(const char16_t* line) {
  if (Model.AwaitUsers != 1) return;
  Model.AwaitUsers = 0;
  ClearContacts();
  const char16_t* p = After(line);
  if (!p) return;
  while (*p == u' ') ++p;

  int n = 0;
  while (*p && n < kMaxContacts) {
    const char16_t* space = TextFind(p, u' ');
    std::size_t length;
    const char16_t* next;
    if (space) {
      std::size_t upToSpace = static_cast<std::size_t>(space - p);
      length = upToSpace > 0 ? upToSpace - 1 : 0;
      next = space + 1;
    } else {
      length = TextLen(p);
      next = p + length;
    }
    TextCopy(Model.ContactHandle[n], p, length < 63 ? length : 63);
    ++n;
    Trace("name %d %s\n", n, Utf16ToUtf8(Model.ContactHandle[n - 1]).c_str());
    p = next;
  }

  if (n == 0) {
    Model.NameStepDue = 0;
    Model.ContactCount = 0;
    Model.ContactCursor = 1;
    Model.ShownStatus = 0;
    TextClear(Model.ContactHandle[0]);
    TextClear(Model.ContactName[0]);
    TextCopy(Model.ContactName[0], u"Empty Phonebook");
    Ui.RedrawRequest = 1;
    MarkContactsReady();
    return;
  }
  Model.ContactCount = n;
  Trace("TOTAL NO OF NAME = %d \n", n);
  Model.NameStepDue = 1;
  Model.ContactCursor = 0;
  Model.ContactLoadTimer = (n + 200) / 20;
}

void OnBuddyStatus(const char16_t* handle, int i, const char16_t* value) {
  if (Model.ContactCount == 0) {
    Model.ContactsReload = 1;
    MarkContactsNotReady();
    return;
  }
  bool found = InList(i);
  switch (value[0]) {
    case u'2':
      if (found) {
        Model.ContactStatus[i] = STATUS_UNAUTHORISED;
      } else if (Model.ContactsReady == 1 && AppendContact(handle)) {
        Model.ContactStatus[Model.ContactCount - 1] = STATUS_UNAUTHORISED;
        MarkContactsNotReady();
      }
      break;
    case u'3':
      if (!found && Model.ContactsReady == 1 && AppendContact(handle)) {
        Model.ContactStatus[Model.ContactCount - 1] = STATUS_OFFLINE;
        MarkContactsNotReady();
      }
      break;
    case u'1':
      if (found) {
        RemoveContact(i);
        SortContacts();
        Ui.RedrawNext = 1;
      }
      break;
    default:
      break;
  }
  // The pass asks about every contact in list order, so the answer about the
  // last one ends it.
  if (found && i == Model.ContactCount - 1) {
    Ui.RedrawNext = 1;
    MarkContactsReady();
    Model.ContactLoadTimer = 0;
  }
}

// The contact the loading passes asked about: the one under the cursor,
// whose handle the question carried. Compared without case, as FindContact
// does; comparing the handle rather than the position also holds when the
// list names a contact twice.
bool AboutAskedContact(const char16_t* handle) {
  int c = Model.ContactCursor;
  return InList(c) && TextEqualsI(Model.ContactHandle[c], handle);
}

// While the list loads, the passes ask about the contact under the cursor
// and repeat the question on every UI pass until it is answered, so a slow
// Skype answers some questions twice. Only the awaited answer about the
// asked contact steps the pass then: a repeated one names a contact the
// pass has left (taken for the cursor contact it would give that contact
// another's name and step the pass past one unasked), and sorting the list
// for it would move the contacts under the walking cursor.
inline bool StrayWhileLoading(const char16_t* handle, std::uint8_t awaited) {
  return Model.ContactsReady == 0 && (awaited != 1 || !AboutAskedContact(handle));
}

void OnFullName(const char16_t* handle, int i, const char16_t* value) {
  if (StrayWhileLoading(handle, Model.AwaitFullname)) return;
  if (Model.AwaitFullname == 1) {
    StampBanner(u"LOADING NAMELIST");
    Model.AwaitFullname = 0;
    Model.NameStepDue = 0;
    int c = Model.ContactCursor;
    if (InTable(c)) StoreName(c, *value ? value : Model.ContactHandle[c]);
    return;
  }
  // A name for a handle outside the list has nowhere to go.
  if (InList(i)) StoreName(i, *value ? value : Model.ContactHandle[i]);
  Ui.RedrawNext = 1;
  SortContacts();
}

void OnDisplayName(const char16_t* handle, int i, const char16_t* value) {
  if (StrayWhileLoading(handle, Model.AwaitDisplayname)) return;
  if (Model.AwaitDisplayname == 1) {
    Model.AwaitDisplayname = 0;
    int c = Model.ContactCursor;
    if (*value && InTable(c)) StoreName(c, value);
    if (Model.ContactCursor + 1 < Model.ContactCount) {
      ++Model.ContactCursor;
      Model.NameStepDue = 1;
    } else {
      Model.ContactCursor = 0;
      Model.StatusStepDue = 1;
    }
    return;
  }
  if (!*value) {
    char16_t command[kComposeUnits];
    TextClear(command);
    TextCopy(command, u"get user ");
    TextAppend(command, handle);
    TextAppend(command, u" fullname");
    SendCommand(command);
  }
  if (InList(i)) StoreName(i, value);
  SortContacts();
}

void OnOnlineStatus(const char16_t* handle, int i, const char16_t* value) {
  if (StrayWhileLoading(handle, Model.AwaitOnlineStatus)) {
    // Not the answer the pass waits for, but still that contact's status:
    // a repeated answer, or a change on Skype's side (perhaps of a contact
    // the pass has already taken, which it would not ask again). It stays
    // with its contact; the pass's end sorts the list.
    if (InList(i)) {
      std::int32_t status = Model.ContactStatus[i];
      StatusFromWord(value, &status);
      Model.ContactStatus[i] = status;
    }
    return;
  }
  if (Model.AwaitOnlineStatus == 1) {
    StampBanner(u"CHECKING ONLINE\0");
    std::int32_t shown = Model.ShownStatus;
    StatusFromWord(value, &shown);
    Model.ShownStatus = shown;
    int c = Model.ContactCursor;
    if (InTable(c)) {
      Model.ContactStatus[c] = shown;
      Trace("User %s  is <%s>\n", Utf16ToUtf8(Model.ContactHandle[c]).c_str(), Utf16ToUtf8(value).c_str());
    }
    // A contact removed while the pass ran can leave the cursor past the new
    // end; that too ends the pass instead of running off the list.
    if (Model.ContactCursor >= Model.ContactCount - 1) {
      SortContacts();
      Model.ContactCursor = 0;
      Ui.RedrawNext = 1;
      Model.StatusPassDone = 1;
    } else {
      Model.StatusStepDue = 1;
      ++Model.ContactCursor;
    }
    Model.AwaitOnlineStatus = 0;
    return;
  }
  if (Model.StatusStepDue == 1) return;
  std::int32_t shown = Model.ShownStatus;
  StatusFromWord(value, &shown);
  Model.ShownStatus = shown;
  if (InList(i)) Model.ContactStatus[i] = shown;
  SortContacts();
  Ui.RedrawNext = 1;
}

// "USER" + handle + property + value.
void OnUser(const char16_t* line) {
  const char16_t* rest = After(line);
  if (!rest) return;
  char16_t handle[kHandleChars];
  const char16_t* end = TakeWord(handle, rest, kHandleChars - 1);
  if (*end != u' ') return;
  const char16_t* property = end + 1;
  const char16_t* value = After(property);

  if (TextStartsWith(property, u"ISBLOCKED")) return;
  if (!value) return;
  int i = FindContact(handle);
  if (TextStartsWith(property, u"BUDDYSTATUS")) {
    OnBuddyStatus(handle, i, value);
  } else if (TextStartsWith(property, u"FULLNAME")) {
    OnFullName(handle, i, value);
  } else if (TextStartsWith(property, u"DISPLAYNAME")) {
    OnDisplayName(handle, i, value);
  } else if (TextStartsWith(property, u"ONLINESTATUS")) {
    OnOnlineStatus(handle, i, value);
  }
}

}  // namespace

bool StatusFromWord(const char16_t* word, std::int32_t* code) {
  static const struct {
    const char16_t* prefix;
    std::int32_t code;
  } kWords[] = {
      {u"ONLINE", STATUS_ONLINE}, {u"OFFLINE", STATUS_OFFLINE},     {u"SKYPE", STATUS_SKYPEME},
      {u"AWAY", STATUS_AWAY},     {u"NA", STATUS_NA},               {u"DND", STATUS_DND},
      {u"INVISIBLE", STATUS_INVISIBLE}, {u"LOGGEDOUT", STATUS_LOGGEDOUT},
  };
  for (const auto& w : kWords)
    if (TextStartsWith(word, w.prefix)) {
      *code = w.code;
      return true;
    }
  return false;
}

void ParseNotification(const char16_t* line) {
  if (line == nullptr) return;
  if (TextStartsWith(line, u"USERSTATUS")) {
    OnUserStatus(line);
  } else if (TextStartsWith(line, u"SKYPEVERSION")) {
    OnSkypeVersion(line);
  } else if (TextStartsWith(line, u"CONNSTATUS")) {
    OnConnStatus(line);
  } else if (TextStartsWith(line, u"CONTACTS FOCUSED")) {
    OnContactsFocused(line);
  } else if (TextStartsWith(line, u"ERROR")) {
    OnError(line);
  } else if (TextStartsWith(line, u"MUTE")) {
    OnMute(line);
  } else if (TextStartsWith(line, u"CALLS") && (line[5] == u' ' || line[5] == 0)) {
    OnActiveCalls(line);
  } else if (TextStartsWith(line, u"CALL")) {
    const char16_t* rest = After(line);
    // The bridge's call in progress, for the tooltip's word on its privacy.
    if (Sip.Seen && rest && OnSipCallStatus(rest)) Sys.events->PostPhoneEvent(EVENT_SIP_STATE);
    if (Model.ContactsReady != 1) return;
    if (rest && !TakeRecoveryAnswer(rest)) HandleCallNotification(rest);
  } else if (TextStartsWith(line, u"USERS")) {
    OnUsers(line);
  } else if (TextStartsWith(line, u"USER")) {
    OnUser(line);
  } else if (TextStartsWith(line, u"SIPSTATE") && (line[8] == u' ' || line[8] == 0)) {
    // Only the SIP bridge sends it; a real Skype never does.
    OnSipStateLine(line);
  } else if (TextStartsWith(line, u"SIPCALL ") && Sip.Seen) {
    // The bridge's own as well, after its SIPSTATE.
    OnSipCallLine(line);
  }
  // Whatever the line changed (a step due, a redraw, a call, a slot), the
  // loop serves it on its next pass.
  WakeUiLoop();
}

}  // namespace tl
