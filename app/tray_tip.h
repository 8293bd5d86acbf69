// The tray tooltip's text. Without a SIP bridge it is the tray state's own
// text; when the peer is the SIP bridge (it has sent a SIPSTATE line) a short
// sentence about the bridge's state follows, so the user sees why calls do
// not work without opening anything. Portable: the texts come from
// Sys.strings.
#pragma once

#include <cstddef>
#include <string>

#include "skype/sip_state.h"

namespace tl {

constexpr std::size_t kTrayTipChars = 63;  // szTip holds 63 and a NUL
constexpr unsigned kSipSentenceBase = 12000;
constexpr unsigned kSipReasonBase = 12020;  // the handset's short reasons
constexpr unsigned kSipCallEncrypted = 12012, kSipCallClear = 12013;

// The sentence for `word` in `language` (LanguageIndex), its address, host,
// port or reason filled in from `detail`; empty for None. `maxChars` bounds
// the whole sentence: a long filled-in value is cut (ending in "...") before
// the sentence itself is.
std::u16string SipSentence(SipWord word, const char16_t* detail, int language,
                           std::size_t maxChars = std::u16string::npos);

// The tooltip: `stateText`, then when `seen` and the word is known " - " and
// the sentence, then during a call of the bridge " - " and whether it is
// encrypted, the whole at most 63 characters: the SIP sentence gives way to
// the call's.
std::u16string ComposeTrayTip(const std::u16string& stateText, bool seen, SipWord word, const char16_t* detail,
                              int language, SipCallPrivacy privacy = SipCallPrivacy::None);

// The handset's short reason (at most 16 cells) while a SIP problem is in
// force; empty otherwise.
std::u16string SipHandsetReason(SipWord word, int language);

// The handset's short text (at most 16 cells) for the reason the bridge gave
// for a failed call, its SIP code filled in for Other; empty for None.
constexpr unsigned kSipCallReasonBase = 12030;  // + the reason, NoEncryption first
std::u16string SipCallReasonText(SipCallReason reason, int code, int language);

}  // namespace tl
