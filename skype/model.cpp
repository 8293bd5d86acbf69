// The contact list, the call table and the call histories.
//
// Everything here is fixed-size static storage (skype_state.h) touched with
// StateLock held. The sort is a selection sort (over a tournament tree, so
// that the system's name comparison runs some 9,000 times for 500 contacts
// instead of 125,000) followed by bubble passes, and it needs no memory
// beyond 2 KiB of stack.
#include "skype/model.h"

#include <utility>

#include "core/text.h"
#include "core/trace.h"
#include "platform/platform.h"
#include "skype/call_recovery.h"
#include "ui/ui_state.h"

namespace tl {
namespace {

inline bool ValidPosition(int p) { return p >= 0 && p < kMaxContacts; }

void SwapBuffers(char16_t (&a)[kHandleChars], char16_t (&b)[kHandleChars]) {
  for (int k = 0; k < kHandleChars; ++k) std::swap(a[k], b[k]);
}

void SwapContacts(int a, int b) {
  SwapBuffers(Model.ContactHandle[a], Model.ContactHandle[b]);
  SwapBuffers(Model.ContactName[a], Model.ContactName[b]);
  std::swap(Model.ContactStatus[a], Model.ContactStatus[b]);
}

// Copies one contact entry over another (handle, name, status code).
void MoveContact(int to, int from) {
  TextCopy(Model.ContactHandle[to], Model.ContactHandle[from]);
  TextCopy(Model.ContactName[to], Model.ContactName[from]);
  Model.ContactStatus[to] = Model.ContactStatus[from];
}

inline bool Reachable(std::int32_t status) { return status >= 1 && status <= 8; }

}  // namespace

void ClearContacts() {
  for (int i = 0; i < kMaxContacts; ++i) {
    TextClear(Model.ContactHandle[i]);
    TextClear(Model.ContactName[i]);
    Model.ContactStatus[i] = 0;
  }
  Model.ContactCursor = 0;
}

void SelectContact(int p) {
  if (!ValidPosition(p)) {
    // A cursor outside the table selects nobody rather than a stray buffer.
    TextClear(Model.TargetName);
    TextClear(Model.TargetHandle);
    return;
  }
  TextClear(Model.TargetName);
  TextCopy(Model.TargetName, Model.ContactName[p]);
  TextClear(Model.TargetHandle);
  TextCopy(Model.TargetHandle, Model.ContactHandle[p]);
  Trace("Pos - %d User:%s <%s>\n", p + 1, Utf16ToUtf8(Model.ContactHandle[p]).c_str(),
        Utf16ToUtf8(Model.ContactName[p]).c_str());
}

void RemoveContact(int p) {
  int count = Model.ContactCount;
  if (count > kMaxContacts) count = kMaxContacts;
  if (p < 0 || p >= count) return;
  for (int i = p; i + 1 < count; ++i) MoveContact(i, i + 1);
  TextClear(Model.ContactHandle[count - 1]);
  TextClear(Model.ContactName[count - 1]);
  Model.ContactStatus[count - 1] = 0;
  Model.ContactCount = count - 1;
  // The cursor pointed at the old last entry: keep it on the list, and never
  // below its first position when the list has just become empty.
  if (Model.ContactCursor == Model.ContactCount && Model.ContactCursor > 0) --Model.ContactCursor;
}

bool AppendContact(const char16_t* handle) {
  if (Model.ContactCount < 0 || Model.ContactCount >= kMaxContacts) return false;
  ++Model.ContactCount;
  Model.ContactCursor = Model.ContactCount - 1;
  TextClear(Model.ContactHandle[Model.ContactCursor]);
  TextCopy(Model.ContactHandle[Model.ContactCursor], handle, kHandleChars - 1);
  Model.NameStepDue = 1;
  return true;
}

namespace {

// The first position of the smallest name of two subtrees, `a` covering the
// lower positions; -1 stands for "nothing left there".
int FirstSmallest(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return CompareNames(Model.ContactName[b], Model.ContactName[a]) < 0 ? b : a;
}

}  // namespace

void SortContacts() {
  int n = Model.ContactCount;
  if (n > kMaxContacts) n = kMaxContacts;
  if (n < 0) n = 0;

  // By name, in the user's order (the platform's comparison, case ignored):
  // a selection sort, each position in turn taking the first smallest name
  // of the rest, swapped with the name that was there. An empty name at the
  // position to fill means the list is not whole (a reply went missing):
  // load it again instead of ordering garbage.
  //
  // The system's comparison costs some 30 times the ordinal one, so the
  // rest's first smallest name is kept in a tournament tree over the
  // positions: a node holds the first position of the smallest name below
  // it. Filling a position costs two paths' comparisons instead of a scan
  // of the rest, and gives the plain scan's choice, equal names included.
  int size = 1;
  while (size < n) size <<= 1;
  std::int16_t tree[2 * 512];
  static_assert(kMaxContacts <= 512, "the tree holds every contact");
  for (int k = 0; k < size; ++k) tree[size + k] = static_cast<std::int16_t>(k < n ? k : -1);
  for (int v = size - 1; v >= 1; --v) tree[v] = static_cast<std::int16_t>(FirstSmallest(tree[2 * v], tree[2 * v + 1]));
  auto set = [&](int position, int value) {
    int v = size + position;
    tree[v] = static_cast<std::int16_t>(value);
    for (v >>= 1; v >= 1; v >>= 1) tree[v] = static_cast<std::int16_t>(FirstSmallest(tree[2 * v], tree[2 * v + 1]));
  };
  for (int i = 0; i + 1 < n; ++i) {
    if (Model.ContactName[i][0] == 0) {
      MarkContactsNotReady();
      Model.ContactsReload = 1;
      return;
    }
    int m = tree[1];
    if (m != i) SwapContacts(i, m);
    set(i, -1);             // placed
    if (m != i) set(m, m);  // the name from position i, still to place
  }

  // Reachable contacts ahead of offline and not-yet-authorised ones; the
  // neighbour swaps keep the name order inside each group.
  for (int pass = 0; pass < n + 1; ++pass)
    for (int j = 0; j + 1 < n; ++j) {
      std::int32_t a = Model.ContactStatus[j], b = Model.ContactStatus[j + 1];
      if ((a == STATUS_OFFLINE || a == STATUS_UNAUTHORISED) && Reachable(b)) SwapContacts(j, j + 1);
    }

  // Version 1 clients list pending contacts last of all.
  if (Model.SkypeMajorVersion == 1)
    for (int pass = 0; pass < n + 1; ++pass)
      for (int j = 0; j + 1 < n; ++j)
        if (Model.ContactStatus[j] == STATUS_UNAUTHORISED && Model.ContactStatus[j + 1] != STATUS_UNAUTHORISED)
          SwapContacts(j, j + 1);

  int online = 0;
  for (int i = 0; i < n; ++i)
    if (Model.ContactStatus[i] >= 1 && Model.ContactStatus[i] <= 6) ++online;
  Model.OnlineCount = static_cast<std::int16_t>(online);
  Ui.RedrawNext = 1;
}

void ClearCalls() {
  for (int i = 0; i < 2; ++i) {
    TextClear(Model.CallStatusText[i]);
    Trace("CLEAR ID[%d] - %s\n", i, Utf16ToUtf8(Model.CallId[i]).c_str());
    TextClear(Model.CallId[i]);
    TextClear(Model.CallPartnerName[i]);
    TextClear(Model.CallPartnerHandle[i]);
  }
  ClearTargetHandle();
  ClearTargetName();
  Model.CallIndex = 0;
  Model.CallCount = 0;
}

void SelectNextCall() {
  if (Model.CallIndex >= Model.CallCount - 1 || Model.CallIndex < 0)
    Model.CallIndex = 0;
  else
    ++Model.CallIndex;
  Trace("Calling_no = %d\n", Model.CallIndex);
  Ui.RedrawRequest = 1;
}

int CountUnseenMissed() {
  int n = 0;
  for (int i = 0; i < kHistoryEntries; ++i)
    if (Model.MissedList[i].MissedUnseen == 1) ++n;
  return n;
}

void PushHistory(HistoryList list) {
  switch (list) {
    case HISTORY_DIALED:
    case HISTORY_RECEIVED: {
      ShortHistoryEntry* e = list == HISTORY_DIALED ? Model.DialedList : Model.ReceivedList;
      std::int32_t& count = list == HISTORY_DIALED ? Model.DialedCount : Model.ReceivedCount;
      for (int k = kHistoryEntries - 1; k > 0; --k) e[k] = e[k - 1];
      if (count < kHistoryEntries) ++count;
      TextClear(e[0].Name);
      TextClear(e[0].Handle);
      break;
    }
    case HISTORY_MISSED:
      for (int k = kHistoryEntries - 1; k > 0; --k) Model.MissedList[k] = Model.MissedList[k - 1];
      if (Model.MissedCount < kHistoryEntries) ++Model.MissedCount;
      break;
  }
}

void FormatHistoryTime(char16_t (&out)[kHistoryTimeChars], std::int64_t t) {
  TextClear(out);
  if (IsDefault(Sys.clock)) return;  // no clock, no time of day
  LocalTime lt = Sys.clock->ToLocal(t);
  Format(out, "%02d:%02d %02d/%02d", lt.hour % 100, lt.minute % 100, lt.day % 100, lt.month % 100);
}

void RestartModel() {
  // The list is emptied, so it is not ready: call lines wait for the reload
  // that the next logged-in status starts, and the recovery after it brings
  // back the calls Skype still has. The partner queries go with the table.
  MarkContactsNotReady();
  Model.CallCount = 0;
  Model.CallIndex = 0;
  Model.DialedCount = 0;
  Model.DialedCursor = 0;
  Model.MissedCount = 0;
  Model.MissedCursor = 0;
  Model.ContactCount = 0;
  Model.ContactCursor = 1;
  Model.OutgoingCall = 0;
  Model.IncomingRinging = 0;
  Model.TargetLength = 0;
  Model.LastKeyChar = 0;
  Model.UserStatus = STATUS_LOGGEDOUT;
}

void MarkContactsReady() {
  if (Model.ContactsReady == 1) return;
  Model.ContactsReady = 1;
  // Call lines were dropped while the list loaded: a call that started or
  // changed meanwhile is asked for now.
  RecoverActiveCalls();
}

void MarkContactsNotReady() {
  Model.ContactsReady = 0;
  // Their answers are call lines, dropped from now until the list is ready:
  // asked again and again they would hold back the loading for good.
  Model.NewCallInfoDue = 0;
  Model.MissedInfoDue = 0;
  CancelCallRecovery();
}

void RemoveCall(int slot) {
  int count = Model.CallCount;
  if (count > kMaxCalls) count = kMaxCalls;
  if (slot < 0 || slot >= count) return;
  ClearCallId(slot);
  ClearCallPartner(slot);
  int last = count - 1;
  if (slot < last) {
    for (int k = slot; k < last; ++k) {
      Model.CallHold[k] = Model.CallHold[k + 1];
      TextCopy(Model.CallId[k], Model.CallId[k + 1]);
      TextCopy(Model.CallStatusText[k], Model.CallStatusText[k + 1]);
      TextCopy(Model.CallPartnerHandle[k], Model.CallPartnerHandle[k + 1]);
      TextCopy(Model.CallPartnerName[k], Model.CallPartnerName[k + 1]);
      Model.CallStart[k] = Model.CallStart[k + 1];
    }
    Model.CallHold[last] = 0;
    // The vacated slot must not lend its id and partner to the next call.
    ClearCallId(last);
    ClearCallPartner(last);
  }
  Model.CallStart[last] = 0;
  Model.CallCount = last;
}

int FindCall(const char16_t* id) {
  int count = Model.CallCount;
  if (count > kMaxCalls) count = kMaxCalls;
  for (int k = 0; k < count; ++k)
    if (TextEqualsN(Model.CallId[k], id, kCallIdChars)) return k;
  return -1;
}

void ClearCallStatus(int slot) {
  if (ValidSlot(slot)) TextClear(Model.CallStatusText[slot]);
}

void ClearCallId(int slot) {
  if (ValidSlot(slot)) TextClear(Model.CallId[slot]);
}

void ClearCallPartner(int slot) {
  if (!ValidSlot(slot)) return;
  TextClear(Model.CallPartnerName[slot]);
  TextClear(Model.CallPartnerHandle[slot]);
}

void ClearTargetName() { TextClear(Model.TargetName); }

void ClearTargetHandle() {
  TextClear(Model.TargetHandle);
  Model.TargetLength = 0;
}

void ClearContactName(int position) {
  if (ValidPosition(position)) TextClear(Model.ContactName[position]);
}

void ClearHistoryHead(HistoryList list) {
  ShortHistoryEntry* e = nullptr;
  if (list == HISTORY_DIALED) e = Model.DialedList;
  if (list == HISTORY_RECEIVED) e = Model.ReceivedList;
  if (!e) return;
  TextClear(e[0].Name);
  TextClear(e[0].Handle);
}

}  // namespace tl
