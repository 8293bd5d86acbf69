/*
 * Builds the short texts that tell the user about the SIP bridge and the current call.
 * ComposeTrayTip joins the state text, the SIP sentence and the call's privacy within
 * kTrayTipChars, shortening or dropping the later parts when room runs out. Strings are loaded by
 * number, language times 100 plus a base and sometimes an index, so the enumerators must keep the
 * order of the string resources.
 */
#include "app/tray_tip.h"

#include <string>

#include "platform/platform.h"

namespace tl {
namespace {

constexpr char16_t kSeparator[] = u" - ";
constexpr char16_t kEllipsis[] = u"...";

// Starting gives 0. None must be turned away before this call, as SipSentence does, since it has
// no sentence of its own.
unsigned WordIndex(SipWord word) { return static_cast<unsigned>(word) - static_cast<unsigned>(SipWord::Starting); }

// `text` with "%1" and "%2" replaced by `one` and `two`.
std::u16string Fill(const std::u16string& text, const std::u16string& one, const std::u16string& two) {
  std::u16string out;
  // One pass over the template: inserted values are not scanned again, so a "%2" inside `one`
  // stays as text. Any other percent sign is copied unchanged.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u'1' || text[i + 1] == u'2')) {
      out += text[i + 1] == u'1' ? one : two;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// `value` cut to `room` characters, the last three of them "...".
std::u16string Shorten(const std::u16string& value, std::size_t room) {
  if (value.size() <= room) return value;
  // With no room for a character and the dots, only dots remain: room 2 gives "..". With room 8,
  // "sip.example.org" becomes "sip.e...".
  if (room <= 3) return std::u16string(kEllipsis).substr(0, room);
  return value.substr(0, room - 3) + kEllipsis;
}

}  // namespace

std::u16string SipSentence(SipWord word, const char16_t* detail, int language, std::size_t maxChars) {
  if (word == SipWord::None) return std::u16string();
  const std::u16string text =
      Sys.strings->Load(static_cast<unsigned>(language) * 100 + kSipSentenceBase + WordIndex(word));
  std::u16string one = SipDetailHead(detail), two = SipDetailTail(detail);
  std::u16string out = Fill(text, one, two);
  if (out.size() <= maxChars) return out;
  // Only the filled-in values are cut: the sentence's own words tell the
  // user what to do.
  const std::size_t fixed = Fill(text, u"", u"").size();
  const bool usesOne = text.find(u"%1") != std::u16string::npos;
  const bool usesTwo = text.find(u"%2") != std::u16string::npos;
  if ((usesOne || usesTwo) && fixed < maxChars) {
    // With maxChars 60 and 40 fixed characters, 20 remain: `two` gets at most 10, and what it
    // leaves goes to `one`, so a `two` of 4 characters gives `one` 16. The check that fixed is
    // below maxChars keeps this unsigned subtraction from wrapping.
    std::size_t room = maxChars - fixed;
    if (usesOne && usesTwo) {
      two = Shorten(two, room / 2);
      room -= two.size();
    }
    if (usesOne) one = Shorten(one, room);
    if (usesTwo && !usesOne) two = Shorten(two, room);
    out = Fill(text, one, two);
  }
  // Still cuts a sentence whose own words fill the limit or that has no placeholder to shorten.
  return out.substr(0, maxChars);
}

std::u16string ComposeTrayTip(const std::u16string& stateText, bool seen, SipWord word, const char16_t* detail,
                              int language, SipCallPrivacy privacy) {
  // Array length less the terminator: 3 characters.
  constexpr std::size_t kSep = sizeof(kSeparator) / sizeof(char16_t) - 1;
  std::u16string tip = stateText.substr(0, kTrayTipChars);
  if (!seen) return tip;
  std::u16string call;
  if (privacy != SipCallPrivacy::None)
    call = Sys.strings->Load(static_cast<unsigned>(language) * 100 +
                             (privacy == SipCallPrivacy::Encrypted ? kSipCallEncrypted : kSipCallClear));
  // There must be room for the separator and at least one character, which also keeps the
  // subtraction below from wrapping.
  if (word != SipWord::None && tip.size() + kSep < kTrayTipChars) {
    std::u16string sentence = SipSentence(word, detail, language, kTrayTipChars - tip.size() - kSep);
    // During a call its privacy matters more: the SIP sentence stays only
    // when it fits whole beside it.
    const bool whole = call.empty() || (sentence == SipSentence(word, detail, language) &&
                                        tip.size() + 2 * kSep + sentence.size() + call.size() <= kTrayTipChars);
    if (!sentence.empty() && whole) tip += kSeparator + sentence;
  }
  // Unlike the sentence during a call, this text may be cut at the end to fit.
  if (!call.empty() && tip.size() + kSep < kTrayTipChars)
    tip += (kSeparator + call).substr(0, kTrayTipChars - tip.size());
  return tip;
}

std::u16string SipHandsetReason(SipWord word, int language) {
  if (!SipProblem(word)) return std::u16string();
  // Counted from Refused, so that word loads the string at the base itself; SipProblem has to
  // reject the words before it.
  const unsigned index = WordIndex(word) - WordIndex(SipWord::Refused);
  return Sys.strings->Load(static_cast<unsigned>(language) * 100 + kSipReasonBase + index);
}

std::u16string SipCallReasonText(SipCallReason reason, int code, int language) {
  if (reason == SipCallReason::None) return std::u16string();
  const unsigned index = static_cast<unsigned>(reason) - static_cast<unsigned>(SipCallReason::NoEncryption);
  std::u16string text = Sys.strings->Load(static_cast<unsigned>(language) * 100 + kSipCallReasonBase + index);
  std::u16string digits;
  // A code of zero or less leaves the digits empty; 486 fills "%1" with "486".
  if (code > 0)
    for (char c : std::to_string(code)) digits += static_cast<char16_t>(c);
  text = Fill(text, digits, u"");
  while (!text.empty() && text.back() == u' ') text.pop_back();  // "SIP ERROR " without a code
  return text;
}

}  // namespace tl
