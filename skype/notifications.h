// The parsers of Skype's replies and notifications. Both run on the Skype API
// thread with StateLock held.
#pragma once

#include <cstdint>

namespace tl {

// Every decoded line from Skype (at most 4,999 units).
void ParseNotification(const char16_t* line);

// A "CALL" line after the keyword and its space: id + property + value.
void HandleCallNotification(const char16_t* rest);

// A new call fits the table: it holds fewer than two calls, and its one call
// does not still ring here (UiState UI_INCOMING). A call that does not fit is
// turned away.
bool CallTableHasRoom();

// Skype's status word to a status code: the first of ONLINE 1, OFFLINE 0,
// SKYPE 2, AWAY 3, NA 4, DND 5, INVISIBLE 6, LOGGEDOUT 7 that begins `word`
// (exact case). Returns false, and leaves `*code` alone, when none does.
bool StatusFromWord(const char16_t* word, std::int32_t* code);

}  // namespace tl
