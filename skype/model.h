// Operations on the contact list, call table and call histories.
//
// All of them run with StateLock held. Positions and slots that fall outside
// the fixed tables are refused rather than followed, so that a stray cursor
// can never reach past a buffer.
#pragma once

#include "skype/skype_state.h"

namespace tl {

void ClearContacts();
void SelectContact(int position);
void RemoveContact(int position);
// Returns false, and changes nothing, when the list already holds
// kMaxContacts entries.
bool AppendContact(const char16_t* handle);
void SortContacts();
void ClearCalls();
void SelectNextCall();
int CountUnseenMissed();

enum HistoryList { HISTORY_DIALED, HISTORY_RECEIVED, HISTORY_MISSED };
void PushHistory(HistoryList list);

// "%H:%M %d/%m" of time `t` (local time), 11 characters.
void FormatHistoryTime(char16_t (&out)[kHistoryTimeChars], std::int64_t t);

// The model's part of the handset user interface's restart: no calls, empty
// placed and missed histories (the received history is kept), an empty
// contact list with the cursor at 1, nothing typed, and the user counted as
// logged out so that the next logged-in status starts the contact loading.
// The list is also counted as not ready (MarkContactsNotReady).
void RestartModel();

// ContactsReady becomes 1; when it was 0, the calls Skype has are asked for
// (RecoverActiveCalls), since call lines were dropped while the list loaded.
void MarkContactsReady();
// ContactsReady becomes 0: call lines are dropped until the list is ready,
// so the partner queries and a call recovery under way, whose answers are
// call lines, end here.
void MarkContactsNotReady();

// Takes the call at `slot` out of the table: later calls move down by one,
// the vacated last slot is emptied, CallCount shrinks by one. Slots outside
// the table are ignored.
void RemoveCall(int slot);
// The slot of the call whose id equals `id` in all its characters, or -1.
int FindCall(const char16_t* id);

// The emptying operations. Slots and positions outside the tables are ignored.
void ClearCallStatus(int slot);      // CallStatusText[slot]
void ClearCallId(int slot);          // CallId[slot]
void ClearCallPartner(int slot);     // CallPartnerName[slot] and CallPartnerHandle[slot]
void ClearTargetName();              // TargetName
void ClearTargetHandle();            // TargetHandle, and TargetLength = 0
void ClearContactName(int position); // ContactName[position]
// Entry 0's name and handle of DialedList or ReceivedList (MissedList has none
// to empty: its head is always filled whole by the caller).
void ClearHistoryHead(HistoryList list);

}  // namespace tl
