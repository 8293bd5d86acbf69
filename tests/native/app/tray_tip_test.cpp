// The tray tooltip: the tray state's text, then the SIP bridge's sentence.
#include "app/tray_tip.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "tests/native/doubles.h"

namespace tl {
namespace {

class TrayTipTest : public ::testing::Test {
 protected:
  test::TestPlatform p;
  // Loads from the platform's string table. Ids are grouped by language, 100 apart, so a caller
  // adds language * 100 to the id of language 0.
  static std::u16string Text(unsigned id) { return Sys.strings->Load(id); }
};

TEST_F(TrayTipTest, WithoutTheBridgeTheTipIsTheStateTextAlone) {
  // Every state's text in every language, even with a bridge state stored but
  // never received from the peer.
  const unsigned ids[] = {10149, 10150, 10151, 10249, 10250, 10251, 10349, 10350, 10351, 10749, 10750, 10751};
  for (unsigned id : ids) {
    // Undoes that grouping: 10149 / 100 = 101 gives language 0, 10251 gives 1, 10351 gives 2 and
    // 10751 gives 6.
    const int language = static_cast<int>(id / 100 - 101);
    // The false flag alone must silence the bridge, although a word and a detail are passed.
    EXPECT_EQ(ComposeTrayTip(Text(id), false, SipWord::Refused, u"alice@example.org 403", language), Text(id)) << id;
  }
  EXPECT_EQ(ComposeTrayTip(u"DISCONNECT", false, SipWord::Registered, u"a@b", 0), u"DISCONNECT");
  // An unknown word from the bridge adds nothing either.
  EXPECT_EQ(ComposeTrayTip(u"Skype Disconnected", true, SipWord::None, u"x", 0), u"Skype Disconnected");
}

TEST_F(TrayTipTest, EnglishSentences) {
  struct Case {
    SipWord word;
    // The detail's form depends on the word: an address, an address followed by a code or reason,
    // a host, a port or a path. The sentence may use only part of it: Refused shows the 403
    // without the address, and NoStart shows nothing of the path.
    const char16_t* detail;
    const char16_t* sentence;
  } cases[] = {
      {SipWord::Starting, u"", u"SIP bridge starting"},
      {SipWord::Ready, u"", u"SIP ready (no account)"},
      {SipWord::Registering, u"alice@example.org", u"Registering as alice@example.org"},
      {SipWord::Registered, u"alice@example.org", u"Registered as alice@example.org"},
      {SipWord::Refused, u"alice@example.org 403", u"Registration refused (403): check the password"},
      {SipWord::NoAnswer, u"sip.example.org", u"No answer from sip.example.org"},
      {SipWord::RegFailed, u"alice@example.org 488 Not Acceptable", u"Registration failed: 488 Not Acceptable"},
      {SipWord::NoBaresip, u"4444", u"No connection to baresip (port 4444)"},
      {SipWord::NoStart, u"baresip\\baresip.exe", u"baresip will not start: reinstall the SIP bridge"},
      {SipWord::PortBusy, u"5060", u"Port 5060 is taken by another program"},
      {SipWord::NoSound, u"", u"baresip has no sound device: plug in the handset"},
      {SipWord::Cert, u"alice@example.org expired", u"Certificate not trusted: expired"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SipSentence(c.word, c.detail, 0), c.sentence) << static_cast<int>(c.word);
    // In the tooltip after the state's text, whole when it fits.
    const std::u16string tip = ComposeTrayTip(u"RovozAvuvu", true, c.word, c.detail, 0);
    // The state text and separator take 13 characters and the longest sentences here 48, so each
    // tip is at most 61 and nothing is cut. A longer sentence or state text could pass 63 and
    // break this equality.
    EXPECT_EQ(tip, u"RovozAvuvu - " + std::u16string(c.sentence)) << static_cast<int>(c.word);
  }
}

TEST_F(TrayTipTest, EveryLanguageHasEverySentenceAndReason) {
  // The language numbers have a gap between 2 and 6, so they are listed instead of counted
  // through.
  const int languages[] = {0, 1, 2, 6};
  for (int language : languages) {
    // Walks the enum by value, so its words must stay consecutive; one added after Cert is not
    // covered until this end moves.
    for (int w = static_cast<int>(SipWord::Starting); w <= static_cast<int>(SipWord::Cert); ++w) {
      const SipWord word = static_cast<SipWord>(w);
      const std::u16string s = SipSentence(word, u"alice@example.org 403", language);
      EXPECT_FALSE(s.empty()) << language << " " << w;
      // The detail passed in has no percent sign, so one in the result would be a placeholder left
      // unfilled.
      EXPECT_EQ(s.find(u'%'), std::u16string::npos) << language << " " << w;
      const std::u16string reason = SipHandsetReason(word, language);
      // A word has a handset reason exactly when SipProblem says it is a problem; the others must
      // give an empty text.
      EXPECT_EQ(reason.empty(), !SipProblem(word)) << language << " " << w;
      // At most 16 cells: a CJK character takes two.
      int cells = 0;
      // By this count eight CJK characters fill the line, while WRONG PASSWORD takes 14 cells.
      for (char16_t c : reason) cells += c >= 0x2E80 ? 2 : 1;
      EXPECT_LE(cells, 16) << language << " " << w;
    }
  }
  EXPECT_EQ(SipSentence(SipWord::Registered, u"a@b", 1), u"已注册为 a@b");
  EXPECT_EQ(SipHandsetReason(SipWord::Refused, 0), u"WRONG PASSWORD");
  EXPECT_EQ(SipHandsetReason(SipWord::NoSound, 0), u"NO SOUND DEVICE");
  EXPECT_EQ(SipHandsetReason(SipWord::NoAnswer, 0), u"NO REGISTRAR");
}

TEST_F(TrayTipTest, EveryLanguageHasEveryCallReasonWithinALine) {
  const int languages[] = {0, 1, 2, 6};
  for (int language : languages) {
    // Without a reason the code alone must not produce a text.
    EXPECT_EQ(SipCallReasonText(SipCallReason::None, 488, language), u"") << language;
    // Relies on consecutive enum values too: a reason placed after Other would go untested.
    for (int r = static_cast<int>(SipCallReason::NoEncryption); r <= static_cast<int>(SipCallReason::Other); ++r) {
      const std::u16string text = SipCallReasonText(static_cast<SipCallReason>(r), 503, language);
      EXPECT_FALSE(text.empty()) << language << " " << r;
      EXPECT_EQ(text.find(u'%'), std::u16string::npos) << language << " " << r;
      int cells = 0;
      for (char16_t c : text) cells += c >= 0x2E80 ? 2 : 1;
      EXPECT_LE(cells, 16) << language << " " << r;
    }
    // The code shows only for a reason without a word of its own.
    EXPECT_NE(SipCallReasonText(SipCallReason::Other, 503, language).find(u"503"), std::u16string::npos);
    EXPECT_EQ(SipCallReasonText(SipCallReason::Busy, 486, language).find(u"486"), std::u16string::npos);
  }
  struct Case {
    SipCallReason reason;
    // Zero stands for no code: Other with 500 gives SIP ERROR 500, while Other with 0 drops both
    // the number and the space before it.
    int code;
    const char16_t* text;
  } cases[] = {
      {SipCallReason::NoEncryption, 488, u"NO ENCRYPTION"}, {SipCallReason::Busy, 486, u"BUSY"},
      {SipCallReason::NotFound, 404, u"NOT FOUND"},         {SipCallReason::Declined, 603, u"DECLINED"},
      {SipCallReason::Unavailable, 480, u"NOT AVAILABLE"},  {SipCallReason::Timeout, 0, u"NO ANSWER"},
      {SipCallReason::Other, 500, u"SIP ERROR 500"},        {SipCallReason::Other, 0, u"SIP ERROR"},
  };
  for (const auto& c : cases) EXPECT_EQ(SipCallReasonText(c.reason, c.code, 0), c.text) << c.code;
  EXPECT_EQ(SipCallReasonText(SipCallReason::NoEncryption, 488, 1), u"对方不支持加密");
}

TEST_F(TrayTipTest, TheWholeTipIsCutTo63WithTheLongAddressCutFirst) {
  const std::u16string longAor = u"alice.margaret.longname@voip.a-very-long-provider-name.example.org";
  struct Case {
    const char16_t* state;
    SipWord word;
    std::u16string detail;
    // Each expected tip is exactly 63 characters. In the first, the state text and separator take
    // 23 and "Registered as " 14, which leaves 26: 23 characters of the address and three dots.
    // With no value to shorten, the sentence is cut without dots.
    std::u16string tip;
  } cases[] = {
      // The address gives way; the sentence's words stay.
      {u"RovozAvuvu Connected", SipWord::Registered, longAor,
       u"RovozAvuvu Connected - Registered as alice.margaret.longname..."},
      {u"Skype Disconnected", SipWord::NoAnswer, u"registrar.of.a-very-long-provider-name.example.org",
       u"Skype Disconnected - No answer from registrar.of.a-very-long..."},
      // No filled-in value: the sentence itself is cut at 63.
      {u"RovozAvuvu Connected", SipWord::NoSound, u"",
       u"RovozAvuvu Connected - baresip has no sound device: plug in the"},
      // The reason of a refused certificate gives way too.
      {u"Skype Disconnected", SipWord::Cert, u"a@b " + longAor,
       u"Skype Disconnected - Certificate not trusted: alice.margaret..."},
  };
  for (const auto& c : cases) {
    const std::u16string tip = ComposeTrayTip(c.state, true, c.word, c.detail.c_str(), 0);
    EXPECT_EQ(tip, c.tip);
    EXPECT_LE(tip.size(), kTrayTipChars);
  }
  // A state text that fills the tip leaves no room for the sentence.
  const std::u16string full(70, u'x');
  // The state text is itself cut, from 70 characters to 63, and no separator is added.
  EXPECT_EQ(ComposeTrayTip(full, true, SipWord::Registered, u"a@b", 0), full.substr(0, 63));
}

TEST_F(TrayTipTest, DuringABridgeCallItsPrivacyComesLast) {
  const std::u16string longAor = u"alice.margaret.longname@voip.a-very-long-provider-name.example.org";
  struct Case {
    const char16_t* state;
    SipWord word;
    std::u16string detail;
    SipCallPrivacy privacy;
    int language;
    // In the last case the state text has 57 characters and the separator 3, so just three letters
    // of the call's words fit.
    std::u16string tip;
  } cases[] = {
      {u"RovozAvuvu", SipWord::Registered, u"a@b.c", SipCallPrivacy::Clear, 0,
       u"RovozAvuvu - Registered as a@b.c - Call not encrypted"},
      {u"RovozAvuvu", SipWord::Registered, u"a@b.c", SipCallPrivacy::Encrypted, 0,
       u"RovozAvuvu - Registered as a@b.c - Call encrypted (SRTP)"},
      // The SIP sentence does not fit whole beside it: the call's alone.
      {u"RovozAvuvu Connected", SipWord::Registered, longAor, SipCallPrivacy::Encrypted, 0,
       u"RovozAvuvu Connected - Call encrypted (SRTP)"},
      {u"RovozAvuvu Connected", SipWord::Registered, u"alice@example.org", SipCallPrivacy::Clear, 0,
       u"RovozAvuvu Connected - Call not encrypted"},
      {u"RovozAvuvu 已连接", SipWord::Registered, u"a@b", SipCallPrivacy::Encrypted, 1,
       u"RovozAvuvu 已连接 - 已注册为 a@b - 通话已加密 (SRTP)"},
      {u"RovozAvuvu 已連接", SipWord::Registered, u"a@b", SipCallPrivacy::Clear, 2,
       u"RovozAvuvu 已連接 - 已註冊為 a@b - 通話未加密"},
      {u"SKYPE PHONE CONNECTED", SipWord::Registered, u"a@b", SipCallPrivacy::Encrypted, 6,
       u"SKYPE PHONE CONNECTED - a@b として登録済み - 通話は暗号化されています (SRTP)"},
      // No call: as before.
      {u"RovozAvuvu", SipWord::Registered, u"a@b.c", SipCallPrivacy::None, 0, u"RovozAvuvu - Registered as a@b.c"},
      // A state text that fills the tip: the call's words are cut, never over 63.
      {u"RovozAvuvu Connected and a state text of fifty characters", SipWord::Registered, u"a@b",
       SipCallPrivacy::Clear, 0, u"RovozAvuvu Connected and a state text of fifty characters - Cal"},
  };
  for (const auto& c : cases) {
    // The privacy argument has a default, which the earlier tests use; this test passes it
    // explicitly, None included.
    const std::u16string tip = ComposeTrayTip(c.state, true, c.word, c.detail.c_str(), c.language, c.privacy);
    EXPECT_EQ(tip, c.tip) << Utf16ToUtf8(c.tip.c_str());
    EXPECT_LE(tip.size(), kTrayTipChars);
  }
  // A real Skype's call: the state's text alone, whatever is stored.
  EXPECT_EQ(ComposeTrayTip(u"RovozAvuvu Connected", false, SipWord::Registered, u"a@b", 0, SipCallPrivacy::Clear),
            u"RovozAvuvu Connected");
  // Every language has both words.
  for (int language : {0, 1, 2, 6})
    for (unsigned id : {kSipCallEncrypted, kSipCallClear}) {
      const std::u16string text = Text(static_cast<unsigned>(language) * 100 + id);
      EXPECT_FALSE(text.empty()) << language << " " << id;
      // With 30 characters and a separator of 3, a state text of up to 30 still leaves the call's
      // words whole within 63.
      EXPECT_LE(text.size(), 30u) << language << " " << id;
    }
}

}  // namespace
}  // namespace tl
