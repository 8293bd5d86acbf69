// Operations on the contact list, call table and call histories.
#pragma once

#include "skype/skype_state.h"

namespace tl {

void ClearContacts();
void SelectContact(int position);
void RemoveContact(int position);
void AppendContact(const char16_t* handle);
void SortContacts();
void ClearCalls();
void SelectNextCall();
int CountUnseenMissed();

enum HistoryList { HISTORY_DIALED, HISTORY_RECEIVED, HISTORY_MISSED };
void PushHistory(HistoryList list);

// "%H:%M %d/%m" of time `t` (local time), 11 characters.
void FormatHistoryTime(char16_t (&out)[kHistoryTimeChars], std::int64_t t);

}  // namespace tl
