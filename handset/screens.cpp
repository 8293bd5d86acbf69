// The screen renderer.
//
// Each screen is built from nothing into the canvas: the clock on the status
// line, three text lines composed in 22-character buffers that start as
// spaces, then the list rows, icons and counter on top, the muted-microphone
// icon last, and the whole picture is submitted as one image. The only state
// kept between screens is the marquee's (Ui.Marquee*), which lets long names
// scroll.
#include "handset/screens.h"

#include <cstring>

#include "app/shared_state.h"
#include "app/tray_tip.h"
#include "core/text.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "handset/protocol.h"
#include "platform/platform.h"
#include "skype/model.h"
#include "skype/skype_state.h"
#include "ui/ui_state.h"

namespace tl {

namespace {

// String ids (base, English table).
enum : unsigned {
  STR_NO_MISSED = 10101,
  STR_NO_DIALED = 10102,
  STR_NO_RECEIVED = 10103,
  STR_IDLE_TITLE = 10104,
  STR_DISCONNECTED = 10106,
  STR_MISSED_COUNT = 10107,
  STR_VOLUME = 10108,
  STR_CONTRAST = 10109,
  STR_NO_CONTACT = 10136,
  STR_MONDAY = 10140,
  STR_SUNDAY = 10146,
};

constexpr int kLineChars = 22;  // a composition line; the first 16 cells are shown
constexpr int kRowCells = 16;
constexpr int kRowFirstCell = 2;

struct Lines {
  char16_t text[3][kLineChars + 1];
  Lines() {
    for (auto& line : text) {
      for (int i = 0; i < kLineChars; ++i) line[i] = u' ';
      line[kLineChars] = 0;
    }
  }
  char16_t* operator[](int n) { return text[n - 1]; }
};

// Copies at most `maxChars` characters of `src` into line `dst` from
// character position `at`, without terminating: what is not covered stays as
// it was (spaces).
void PutAt(char16_t* dst, int at, const char16_t* src, int maxChars = kLineChars) {
  for (int i = 0; i < maxChars && at + i < kLineChars && src[i]; ++i) dst[at + i] = src[i];
}
void PutAt(char16_t* dst, int at, const std::u16string& src, int maxChars = kLineChars) {
  PutAt(dst, at, src.c_str(), maxChars);
}

// `text` from character `offset`, or the empty text when the offset lies past
// its end.
const char16_t* From(const char16_t* text, std::size_t capacity, int offset) {
  std::size_t length = TextLenMax(text, capacity);
  if (offset < 0 || static_cast<std::size_t>(offset) >= length) return text + length;
  return text + offset;
}
template <std::size_t N> const char16_t* From(const char16_t (&text)[N], int offset) {
  return From(text, N, offset);
}

// " %1 Missed Call " with the count in place of %1.
std::u16string MissedCountText(int count) {
  std::u16string text = LoadText(STR_MISSED_COUNT);
  std::size_t at = text.find(u"%1");
  if (at != std::u16string::npos) text.replace(at, 2, Widen(std::to_string(count).c_str()));
  return text;
}

// A list row: `name` padded with spaces to 16 characters, drawn cell by cell
// from cell 2 to cell 15 of text line `line`, a wide character at cell 15
// drawn narrow (cells 0 and 1 are left for an icon). A call slot without a
// partner name is left blank (`blankWhenEmpty`); a contact row is always a
// full row, so the cursor bar shows even for an empty name.
void DrawRow(int line, const char16_t* name, bool highlight, bool blankWhenEmpty) {
  if (blankWhenEmpty && !name[0]) return;
  char16_t row[kHandleChars + kRowCells + 1];
  std::size_t length = TextCopy(row, kHandleChars, name);
  for (; length < kRowCells; ++length) row[length] = u' ';
  row[length] = 0;
  int cell = kRowFirstCell;
  for (const char16_t* p = row; cell < kRowCells && *p; ++p) {
    bool wide = *p >= kWideFrom && cell < kRowCells - 1;
    DrawChar(CellOffset(line, cell), p, highlight, wide);
    cell += wide ? 2 : 1;
  }
}

// "%d/%d" on the status line from column 16, two characters per 16-pixel
// cell; drawn after the clock, so a long one covers it.
void DrawCounter(int first, int second) {
  char16_t text[24];
  std::size_t length = Format(text, "%d/%d", first, second);
  if (length % 2) {
    text[length++] = u' ';
    text[length] = 0;
  }
  for (std::size_t i = 0; i + 1 < length && 16 + 8 * i <= 112; i += 2) {
    DrawChar(16 + 8 * static_cast<int>(i), text + i, false, true);
  }
}

bool ValidContact(int i) { return i >= 0 && i < Model.ContactCount && i < kMaxContacts; }

void DrawHoldIcon() { DrawIcon(Model.CallHold[0] == 1 || Model.CallHold[0] == 2 ? ICON_HOLD : ICON_DIAL, 2, 0); }

// The contact list (states 5, and 14 with the focused contact in the list).
void ComposeContactList(int state, Lines& lines) {
  if (Model.ContactCount <= 0) {
    PutAt(lines[1], 0, LoadText(STR_NO_CONTACT));
    DrawTextLines(lines[1], lines[2], lines[3]);
  } else {
    DrawTextLines(lines[1], lines[2], lines[3]);
    int cursor = Model.ContactCursor;
    for (int row = 0; row < 3; ++row) {
      int i = cursor - 1 + row;
      if (!ValidContact(i)) continue;
      const char16_t* name = Model.ContactName[i];
      if (row == 1) {
        UpdateMarquee(state, name);
        name = From(Model.ContactName[i], Ui.MarqueeOffset);
      }
      DrawRow(row + 1, name, row == 1, false);
    }
    if (ValidContact(cursor - 1) && cursor > 0) DrawStatusIcon(Model.ContactStatus[cursor - 1], 2);
    if (ValidContact(cursor)) DrawStatusIcon(Model.ContactStatus[cursor], 4);
    if (ValidContact(cursor + 1)) DrawStatusIcon(Model.ContactStatus[cursor + 1], 6);
  }
  DrawIcon(ICON_FRIEND_LIST, 0, 0);
  DrawCounter(Model.OnlineCount, Model.ContactCount);
}

int CallSlotIcon(const char16_t* status) {
  if (TextEquals(status, u"INPROGRESS")) return ICON_TALK_STATUS;
  if (TextEquals(status, u"RINGING") || TextEquals(status, u"ROUTING")) return ICON_DIAL;
  if (TextEquals(status, u"REMOTEHOLD") || TextEquals(status, u"LOCALHOLD") || TextEquals(status, u"ONHOLD"))
    return ICON_HOLD;
  return ICON_SKYPEME;
}

void ComposeTwoCalls(Lines& lines) {
  DrawTextLines(lines[1], lines[2], lines[3]);
  for (int k = 0; k < 2; ++k) {
    DrawRow(k + 1, Model.CallPartnerName[k], k == Model.CallIndex, true);
    DrawIcon(CallSlotIcon(Model.CallStatusText[k]), 2 + 2 * k, 0);
  }
  DrawIcon(ICON_MULTI_CALL, 0, 0);
}

template <class Entry>
void ComposeHistory(int state, Lines& lines, const Entry* list, int count, int cursor, unsigned emptyText,
                    int icon) {
  if (count <= 0) {
    PutAt(lines[1], 0, LoadText(emptyText));
  } else {
    int c = cursor < 0 ? 0 : cursor >= count ? count - 1 : cursor;
    if (c >= kHistoryEntries) c = kHistoryEntries - 1;
    const Entry& entry = list[c];
    char16_t number[8];
    std::size_t n = Format(number, "(%1d)", c + 1);
    UpdateMarquee(state, entry.Name);
    PutAt(lines[1], 0, number);
    PutAt(lines[1], static_cast<int>(n), From(entry.Name, Ui.MarqueeOffset), 15);
    // The time reads "%H:%M %d/%m".
    std::size_t timeLength = TextLenMax(entry.Time, kHistoryTimeChars);
    if (timeLength > 6) PutAt(lines[2], 0, entry.Time + 6, 5);
    PutAt(lines[3], 0, entry.Time, 5);
  }
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawIcon(icon, 0, 0);
}

void PutSearchLetter(char16_t* line) {
  if (Ui.SearchLetter) line[0] = Ui.SearchLetter;
}

void ComposeSearch(int state, Lines& lines) {
  int found = -1;
  for (int i = 0; i < Model.ContactCount && i < kMaxContacts; ++i) {
    if (TextEquals(Model.ContactHandle[i], Model.FocusHandle)) {
      found = i;
      break;
    }
  }
  if (found >= 0) {
    Model.ContactCursor = found;
    if (state == UI_SEARCH) {
      ComposeContactList(state, lines);
      return;
    }
    PutAt(lines[1], 2, Model.CallPartnerName[0], 14);
    UpdateMarquee(state, Model.ContactName[found]);
    PutAt(lines[3], 2, From(Model.ContactName[found], Ui.MarqueeOffset), 14);
    DrawTextLines(lines[1], lines[2], lines[3]);
    DrawHoldIcon();
    DrawIcon(ICON_TALK_STATUS, 0, 0);
    DrawStatusIcon(Model.ShownStatus, 6);
    return;
  }
  if (state == UI_SEARCH) {
    TextClear(Model.FocusHandle);
    PutSearchLetter(lines[2]);
    PutAt(lines[2], 2, Model.ShownName, 14);
    DrawTextLines(lines[1], lines[2], lines[3]);
    DrawIcon(ICON_FRIEND_LIST, 0, 0);
  } else {
    PutAt(lines[1], 2, From(Model.CallPartnerName[0], Ui.MarqueeOffset), 14);
    if (Model.ContactCount <= 0) {
      PutAt(lines[3], 0, LoadText(STR_NO_CONTACT));
    } else {
      TextClear(Model.FocusHandle);
      PutSearchLetter(lines[3]);
      PutAt(lines[3], 2, Model.ShownName, 14);
    }
    DrawTextLines(lines[1], lines[2], lines[3]);
    DrawIcon(ICON_TALK_STATUS, 0, 0);
  }
  DrawCounter(Model.OnlineCount, Model.ContactCount);
}

void DrawVolumeBar() {
  for (int x = 28; x <= 84; x += 8) DrawIcon(ICON_VOLUME_BAR, 6, x);
  int level = Ui.VolumeLevel;
  if (level > 16) level = 16;
  for (int j = level - 1; j >= 0; --j) DrawIcon(ICON_VOLUME_LEVEL, 6, 24 + 4 * j);
  DrawIcon(ICON_VOLUME, 6, 16);
}

int ContrastSteps() { return (App.ContrastLevel - App.ContrastLow) / 3; }

void DrawContrastBar() {
  for (int x = 24; x <= 80; x += 8) DrawIcon(ICON_VOLUME_BAR, 6, x);
  int steps = ContrastSteps();
  if (steps > 13) steps = 13;  // further steps would lie off the screen
  for (int j = steps - 1; j >= 0; --j) DrawIcon(ICON_VOLUME_LEVEL, 6, 24 + 8 * j);
  DrawIcon(ICON_CONTRAST, 6, 16);
}

void ComposeTalk(int state, Lines& lines) {
  UpdateMarquee(state, Model.CallPartnerName[0]);
  PutAt(lines[1], 0, From(Model.CallPartnerName[0], Ui.MarqueeOffset));
  StatusLabel(Model.CallStatusText[0], lines[2], kLineChars + 1);
  if (TextEquals(Model.CallStatusText[0], u"INPROGRESS")) {
    std::int64_t elapsed = Sys.clock->Now() - Model.CallStart[0];
    if (elapsed < 0) elapsed = 0;  // the clock was set back
    char16_t time[16];
    Format(time, "%02d:%02d", static_cast<int>(elapsed / 60 % 60), static_cast<int>(elapsed % 60));
    PutAt(lines[3], 3, time);
  }
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawIcon(Model.CallHold[0] == 1 || Model.CallHold[0] == 2 ? ICON_HOLD : ICON_DIAL, 0, 0);
}

// The idle screen: the title, or the count of unseen missed calls, over the
// date.
void ComposeIdle(Lines& lines) {
  int missed = CountUnseenMissed();
  PutAt(lines[1], 0, missed > 0 ? MissedCountText(missed) : LoadText(STR_IDLE_TITLE));
  PutAt(lines[2], 0, DateLine());
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawStatusIcon(Model.UserStatus, 0);
  if (missed > 0) DrawIcon(ICON_NO_RESPONSE, 0, 48);
}

// The typed number, 16 characters to a line.
void ComposeDial(Lines& lines) {
  const char16_t* target = Model.TargetHandle;
  std::size_t length = TextLenMax(target, kHandleChars);
  for (int n = 0; n < 3; ++n) {
    if (static_cast<std::size_t>(16 * n) < length) PutAt(lines[n + 1], 0, target + 16 * n, 16);
  }
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawIcon(ICON_DIAL_STATUS, 0, 0);
}

void ComposeIncoming(int state, Lines& lines) {
  UpdateMarquee(state, Model.CallPartnerName[0]);
  PutAt(lines[1], 0, From(Model.CallPartnerName[0], Ui.MarqueeOffset));
  StatusLabel(Model.CallStatusText[0], lines[2], kLineChars + 1);
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawIcon(ICON_BE_CALLED, 0, 0);
}

// The partner on the first line, the contact under the cursor on the third.
void ComposeTalkContacts(int state, Lines& lines) {
  int cursor = Model.ContactCursor;
  PutAt(lines[1], 2, Model.CallPartnerName[0], 14);
  if (ValidContact(cursor)) {
    UpdateMarquee(state, Model.ContactName[cursor]);
    PutAt(lines[3], 2, From(Model.ContactName[cursor], Ui.MarqueeOffset), 14);
  }
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawIcon(ICON_TALK_STATUS, 0, 0);
  DrawHoldIcon();
  if (ValidContact(cursor)) DrawStatusIcon(Model.ContactStatus[cursor], 6);
}

void ComposeCallError(Lines& lines) {
  StatusLabel(Model.CallStatusText[0], lines[1], kLineChars + 1);
  // The SIP bridge's failed call: the reason it gave for the call, else its
  // problem, when one is in force.
  if (Sip.Seen && TextEquals(Model.CallStatusText[0], kSipCallFailed)) {
    std::u16string why = SipCallReasonText(Sip.FailedReason, Sip.FailedCode, App.LanguageIndex);
    if (why.empty()) why = SipHandsetReason(Sip.Word, App.LanguageIndex);
    PutAt(lines[2], 0, why.c_str(), kRowCells);
  }
  DrawTextLines(lines[1], lines[2], lines[3]);
}

void ComposeVolume(Lines& lines) {
  PutAt(lines[1], 0, LoadText(STR_VOLUME));
  char16_t text[24];
  Format(text, "%2d/16      ", Ui.VolumeLevel.load());
  PutAt(lines[2], 5, text);
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawVolumeBar();
}

void ComposeContrast(Lines& lines) {
  PutAt(lines[1], 0, LoadText(STR_CONTRAST));
  char16_t text[24];
  Format(text, "%2d/8       ", ContrastSteps());
  PutAt(lines[2], 5, text);
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawContrastBar();
}

// The contact list's progress while it loads, or the warning that Skype is
// not online.
void ComposeLoading(Lines& lines) {
  int status = Model.UserStatus;
  if (status != STATUS_OFFLINE && status != STATUS_LOGGEDOUT) {
    char16_t text[48];
    Format(text, "%s       ", Utf16ToUtf8(Model.LoadingBanner).c_str());
    PutAt(lines[1], 0, text);
    Format(text, "   %d  /%d      ", Model.ContactCursor, Model.ContactCount);
    PutAt(lines[2], 0, text);
    Format(text, "  remain %d s   ", Model.ContactLoadTimer);
    PutAt(lines[3], 0, text);
  } else {
    PutAt(lines[1], 0, u"  SKYPE is Not  ");
    PutAt(lines[2], 0, u"    Connected   ");
    // What to check, in the SIP bridge's words when it has named a problem
    // (a refused password, no registrar, ...); a real Skype never does.
    const std::u16string reason = Sip.Seen ? SipHandsetReason(Sip.Word, App.LanguageIndex) : std::u16string();
    if (reason.empty())
      PutAt(lines[3], 0, u"CHECK connection");
    else
      PutAt(lines[3], 0, reason.c_str(), kRowCells);
  }
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawStatusIcon(status, 0);
}

void ComposeDisconnected(Lines& lines) {
  int missed = CountUnseenMissed();
  PutAt(lines[1], 0, LoadText(STR_DISCONNECTED));
  if (missed > 0)
    PutAt(lines[2], 4, MissedCountText(missed));
  else
    PutAt(lines[2], 0, DateLine());
  // The SIP bridge's problem, if one is in force, on the line that is
  // otherwise empty; a real Skype never sends one.
  if (Sip.Seen) PutAt(lines[3], 0, SipHandsetReason(Sip.Word, App.LanguageIndex).c_str(), kRowCells);
  DrawTextLines(lines[1], lines[2], lines[3]);
  DrawIcon(ICON_SKYPE, 0, 0);
}

// The picture of one state, drawn over the clock.
void Compose(int state, Lines& lines) {
  switch (state) {
    case UI_IDLE: ComposeIdle(lines); break;
    case UI_DIAL: ComposeDial(lines); break;
    case UI_INCOMING: ComposeIncoming(state, lines); break;
    case UI_TALK:
    case UI_OUTGOING: ComposeTalk(state, lines); break;
    case UI_CONTACTS: ComposeContactList(state, lines); break;
    case UI_TWO_CALLS:
    case UI_CONFERENCE:
    case UI_WAITING: ComposeTwoCalls(lines); break;
    case UI_TALK_CONTACTS: ComposeTalkContacts(state, lines); break;
    case UI_DIALED:
      ComposeHistory(state, lines, Model.DialedList, Model.DialedCount, Model.DialedCursor, STR_NO_DIALED,
                     ICON_CALLING2);
      break;
    case UI_MISSED:
      ComposeHistory(state, lines, Model.MissedList, Model.MissedCount, Model.MissedCursor, STR_NO_MISSED,
                     ICON_NO_RESPONSE);
      break;
    case UI_RECEIVED:
      ComposeHistory(state, lines, Model.ReceivedList, Model.ReceivedCount, Model.ReceivedCursor,
                     STR_NO_RECEIVED, ICON_BE_CALLED);
      break;
    case UI_CALL_ERROR: ComposeCallError(lines); break;
    case UI_SEARCH:
    case UI_TALK_SEARCH: ComposeSearch(state, lines); break;
    case UI_VOLUME: ComposeVolume(lines); break;
    case UI_CONTRAST: ComposeContrast(lines); break;
    case UI_LOADING: ComposeLoading(lines); break;
    case UI_DISCONNECTED: ComposeDisconnected(lines); break;
    default:
      // Standby and values no one sets: the clock alone.
      DrawTextLines(lines[1], lines[2], lines[3]);
      break;
  }
}

}  // namespace

std::u16string LoadText(unsigned baseId) {
  return Sys.strings->Load(baseId + 100u * static_cast<unsigned>(App.LanguageIndex.load()));
}

std::u16string DateLine() {
  LocalTime t = Sys.clock->ToLocal(Sys.clock->Now());
  char16_t text[32];
  Format(text, "  %02d/%02d/%02d ", t.day, t.month, t.year % 100);
  std::u16string line(text);
  line += LoadText(t.weekday == 0 ? STR_SUNDAY : STR_MONDAY + static_cast<unsigned>(t.weekday - 1));
  return line;
}

void StatusLabel(const char16_t* word, char16_t* dst, std::size_t capacity) {
  struct Label {
    const char16_t* word;
    unsigned id;
  };
  // Compared by prefix, first match wins; the order matters.
  static const Label kLabels[] = {
      {u"USERSTATUS", 10110},
      {u"ONLINE", 10111},
      {u"OFFLINE", 10112},
      {u"SKYPE", 10137},
      {u"AWAY", 10113},
      {u"NA", 10114},
      {u"DND", 10115},
      {u"INVISIBLE", 10116},
      {u"LOGGEDOUT", 10117},
      {u"CONTACTS FOCUSED", 10118},
      {u"INVALID    PSTN Number", 10119},
      {u"CANNOT CALLEMERGENT NO", 10120},
      {u"INTERNAL   ERROR", 10121},
      {u"CANNOT HOLD", 10122},
      {u"CANNOT RESUME", 10123},
      {u"CALL NOT ACTIVE", 10124},
      {u"PARTNER_HANDLE", 10125},
      {u"STATUS", 10126},
      {u"CONF_ID", 10127},
      {u"RINGING", 10128},
      {u"INPROGRESS", 10129},
      {u"EARLYMEDIA", 10129},
      {u"REFUSED", 10130},
      {u"MISSED", 10131},
      {u"FINISHED", 10132},
      {u"CANCELLED", 10132},
      {u"FAILED", 10132},
      {kSipCallFailed, 12028},
      {u"BUSY", 10148},
      {u"LOCALHOLD", 10134},
      {u"REMOTEHOLD", 10147},
      {u"ONHOLD", 10134},
      {u"ROUTING", 10135},
  };
  for (const Label& label : kLabels) {
    if (TextStartsWith(word, label.word)) {
      TextCopy(dst, capacity, LoadText(label.id));
      return;
    }
  }
}

void UpdateMarquee(int state, const char16_t* text) {
  if (state != Ui.MarqueeState) {
    Ui.MarqueeState = state;
    Ui.MarqueeOffset = 0;
    Ui.MarqueeDelay = 3;
  }
  std::size_t length = TextLen(text);
  int cells = 0;
  if (Ui.MarqueeOffset >= 0) {
    for (std::size_t i = static_cast<std::size_t>(Ui.MarqueeOffset); i < length; ++i)
      cells += text[i] >= kWideFrom ? 2 : 1;
  }
  if (cells > 14) {
    if (Ui.MarqueeDelay == 0) {
      Ui.MarqueeOffset += 2;
      Ui.MarqueeTick = 1;
    }
  } else {
    Ui.MarqueeOffset = 0;
    Ui.MarqueeDelay = 3;
  }
}

void RenderScreen(UiStateValue state) {
  std::memset(Display.LcdCanvas, 0, sizeof Display.LcdCanvas);

  char16_t clock[16] = u" --:--";
  if (!IsDefault(Sys.clock)) {  // no clock, no time of day
    LocalTime t = Sys.clock->ToLocal(Sys.clock->Now());
    Format(clock, " %02d:%02d", t.hour, t.minute);
  }
  for (int i = 0; i < 6; ++i) DrawChar(72 + 8 * i, clock + i, false, false);

  Lines lines;
  Compose(state, lines);

  if (App.MicOn == 0) DrawIcon(ICON_MIC_MUTED, 0, 64);
  SubmitImage(Display.LcdCanvas, kImageBytes, 0, 0);
}

}  // namespace tl
