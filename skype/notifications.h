// The parsers of Skype's replies and notifications. Both run on the Skype API
// thread with StateLock held.
#pragma once

namespace tl {

// Every decoded line from Skype (at most 4,999 units).
void ParseNotification(const char16_t* line);

// A "CALL" line after the keyword and its space: id + property + value.
void HandleCallNotification(const char16_t* rest);

}  // namespace tl
