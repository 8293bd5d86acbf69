// The SIP account page's logic: which peer is the bridge, the INI section it
// writes and reads back, what it refuses, and its texts.
#include "settings/account_logic.h"

#include <cctype>

#include <gtest/gtest.h>

#include "app/shared_state.h"
#include "core/text.h"
#include "skype/sip_state.h"
#include "tests/native/doubles.h"

namespace tl::test {
namespace {

class AccountLogicTest : public ::testing::Test {
 protected:
  AccountLogicTest() { TextCopy(App.ProgramFolder, u"C:\\Program Files\\Tavelink"); }
  void Ini(const std::string& text) { platform.files.Put(u"C:\\Program Files\\Tavelink\\TavelinkCFG.ini", text); }
  TestPlatform platform;
};

TEST_F(AccountLogicTest, ThePeerIsTheBridgeByItsImageOrItsPath) {
  struct Case {
    const char* peer;
    bool bridge;
    const char16_t* ini;
  } cases[] = {
      {"", false, u""},  // Skype: no page, no INI
      {"[Peer]\nProcessName=Skype.exe\n", false, u""},
      {"[Peer]\nProcessName=TavelinkSipBridge.exe\nPath=bridge\\TavelinkSipBridge.exe\n", true,
       u"C:\\Program Files\\Tavelink\\bridge\\TavelinkSipBridge.ini"},
      {"[Peer]\nProcessName=tavelinksipbridge.EXE\nPath=D:\\SIP\\TavelinkSipBridge.exe\n", true,
       u"D:\\SIP\\TavelinkSipBridge.ini"},
      {"[Peer]\nPath=bridge/TavelinkSipBridge.exe\n", true,
       u"C:\\Program Files\\Tavelink\\bridge/TavelinkSipBridge.ini"},
      {"[Peer]\nProcessName=TavelinkSipBridge.exe\n", true,
       u"C:\\Program Files\\Tavelink\\bridge\\TavelinkSipBridge.ini"},
      {"[Peer]\nProcessName=NotTavelinkSipBridge.exe\nPath=x\\TavelinkSipBridge.exe.bak\n", false, u""},
  };
  for (const auto& c : cases) {
    Ini(c.peer);
    EXPECT_EQ(PeerIsBridge(), c.bridge) << c.peer;
    EXPECT_EQ(BridgeIniPath(), c.ini) << c.peer;
  }
}

const char kShipped[] =
    "; Settings of the SIP bridge.\r\n"
    "[Baresip]\r\n"
    "Port=4444\r\n"
    "\r\n"
    "[Account]\r\n"
    "; Digits dialled on the handset are called on this domain.\r\n"
    "Domain=example.org\r\n"
    "Password=plain-text-must-go\r\n"
    "RegisterSeconds=600\r\n"
    "\r\n"
    "[Bridge]\r\n"
    "PresencePollMs=2000\r\n";

TEST_F(AccountLogicTest, TheSectionIsRewrittenWholeAndTheRestKept) {
  AccountSettings a;
  a.address = "sip:alice@example.org";
  a.passwordDpapi = "AQID";
  a.authUser = "alice01";
  a.outboundProxy = "sip:proxy.example.org:5061";
  a.transport = Transport::Tls;
  a.stun = "stun.example.org";
  a.displayName = "Alice Walker";
  a.mediaEncryption = MediaEncryption::Required;
  const std::string out = WriteAccountSection(kShipped, a);
  EXPECT_EQ(out,
            "; Settings of the SIP bridge.\r\n"
            "[Baresip]\r\n"
            "Port=4444\r\n"
            "\r\n"
            "[Account]\r\n"
            "Address=sip:alice@example.org\r\n"
            "PasswordDpapi=AQID\r\n"
            "AuthUser=alice01\r\n"
            "OutboundProxy=sip:proxy.example.org:5061\r\n"
            "Transport=tls\r\n"
            "Stun=stun.example.org\r\n"
            "DisplayName=Alice Walker\r\n"
            "MediaEncryption=required\r\n"
            "; Digits dialled on the handset are called on this domain.\r\n"
            "Domain=example.org\r\n"
            "RegisterSeconds=600\r\n"
            "\r\n"
            "[Bridge]\r\n"
            "PresencePollMs=2000\r\n");
  EXPECT_EQ(out.find("plain-text-must-go"), std::string::npos);

  // Read back: the same values; written again: the same text.
  const AccountSettings b = ReadAccountSection(out);
  EXPECT_EQ(b.address, a.address);
  EXPECT_EQ(b.passwordDpapi, a.passwordDpapi);
  EXPECT_EQ(b.authUser, a.authUser);
  EXPECT_EQ(b.outboundProxy, a.outboundProxy);
  EXPECT_EQ(b.transport, Transport::Tls);
  EXPECT_EQ(b.stun, a.stun);
  EXPECT_EQ(b.displayName, a.displayName);
  EXPECT_EQ(b.mediaEncryption, MediaEncryption::Required);
  EXPECT_EQ(WriteAccountSection(out, b), out);
}

TEST_F(AccountLogicTest, AMissingSectionOrFileGetsOne) {
  AccountSettings a;
  a.address = "sip:bob@example.net";
  EXPECT_EQ(WriteAccountSection("", a),
            "[Account]\nAddress=sip:bob@example.net\nPasswordDpapi=\nAuthUser=\nOutboundProxy=\nTransport=udp\n"
            "Stun=\nDisplayName=\nMediaEncryption=off\n");
  EXPECT_EQ(WriteAccountSection("[Bridge]\nX=1\n", a),
            "[Bridge]\nX=1\n\n[Account]\nAddress=sip:bob@example.net\nPasswordDpapi=\nAuthUser=\nOutboundProxy=\n"
            "Transport=udp\nStun=\nDisplayName=\nMediaEncryption=off\n");
}

TEST_F(AccountLogicTest, ReadingTakesTheFirstKeyOfTheSectionAndDefaultsBadWords) {
  const AccountSettings a = ReadAccountSection(
      "[account]\nADDRESS = sip:a@b \nAddress=sip:second@b\nTransport=TCP\nMediaEncryption=sometimes\n"
      "[Other]\nAuthUser=not-this\n");
  EXPECT_EQ(a.address, "sip:a@b");
  EXPECT_EQ(a.transport, Transport::Tcp);
  EXPECT_EQ(a.mediaEncryption, MediaEncryption::Off);
  EXPECT_EQ(a.authUser, "");
  EXPECT_EQ(ReadAccountSection("[Account]\nTransport=quic\nMediaEncryption=Offered\n").transport, Transport::Udp);
  EXPECT_EQ(ReadAccountSection("[Account]\nMediaEncryption=Offered\n").mediaEncryption, MediaEncryption::Offered);
}

// Each choice of the page's list, in its order: the INI word written, read
// back as the same choice, in any case; words the page never wrote (an
// older or a hand-edited INI) read as Off, as they always did.
TEST_F(AccountLogicTest, EachMediaEncryptionChoiceRoundTripsThroughItsWord) {
  const struct {
    MediaEncryption choice;
    int listIndex;
    const char* word;
  } kChoices[] = {{MediaEncryption::Off, 0, "off"},
                  {MediaEncryption::Offered, 1, "offered"},
                  {MediaEncryption::Required, 2, "required"},
                  {MediaEncryption::RequiredDtls, 3, "dtls"}};
  for (const auto& c : kChoices) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(static_cast<int>(c.choice), c.listIndex);
    AccountSettings a;
    a.address = "sip:bob@example.net";
    a.mediaEncryption = c.choice;
    const std::string text = WriteAccountSection("[Account]\r\nMediaEncryption=off\r\nDomain=x\r\n", a);
    EXPECT_NE(text.find(std::string("\r\nMediaEncryption=") + c.word + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("MediaEncryption=", text.find("MediaEncryption=") + 1), std::string::npos) << text;
    EXPECT_EQ(ReadAccountSection(text).mediaEncryption, c.choice);
    std::string upper = c.word;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ReadAccountSection("[Account]\nMediaEncryption=" + upper + "\n").mediaEncryption, c.choice);
  }
  for (const char* unknown : {"dtls_srtp", "dtls-srtp", "zrtp", "srtp-mand", "requireddtls", ""}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(ReadAccountSection(std::string("[Account]\nMediaEncryption=") + unknown + "\n").mediaEncryption,
              MediaEncryption::Off);
  }
}

TEST_F(AccountLogicTest, WhatTheUserTypedIsChecked) {
  struct Case {
    const char* address;
    const char* authUser;
    const char* proxy;
    const char* stun;
    const char* displayName;
    bool typed;
    const char* stored;
    AccountError error;
  } cases[] = {
      {"sip:alice@example.org", "", "", "", "", true, "", AccountError::None},
      {"sip:alice@example.org:5070", "a1", "sip:p.example.org;lr", "stun:s.example.org:3478", "Alice W", true, "",
       AccountError::None},
      {"sip:alice@192.168.1.10", "", "sips:[2001:db8::1]:5061", "[::1]", "", true, "", AccountError::None},
      {"SIP:alice@example.org", "", "", "", "", false, "blob", AccountError::None},  // the stored password stays
      {"", "", "", "", "", false, "", AccountError::None},                           // no account: peer to peer
      {"alice@example.org", "", "", "", "", true, "", AccountError::Address},
      {"sip:example.org", "", "", "", "", true, "", AccountError::Address},
      {"sip:@example.org", "", "", "", "", true, "", AccountError::Address},
      {"sip:alice@", "", "", "", "", true, "", AccountError::Address},
      {"sip:al ice@example.org", "", "", "", "", true, "", AccountError::Address},
      {"sip:alice@exa mple.org", "", "", "", "", true, "", AccountError::Address},
      {"sip:alice@bob@example.org", "", "", "", "", true, "", AccountError::Address},
      {"sip:alice@example.org:99999", "", "", "", "", true, "", AccountError::Address},
      {"sip:alice@example.org;transport=tcp", "", "", "", "", true, "", AccountError::Address},
      {"tel:+4930123", "", "", "", "", true, "", AccountError::Address},
      {"sip:alice@example.org", "al ice", "", "", "", true, "", AccountError::AuthUser},
      {"sip:alice@example.org", "", "proxy.example.org", "", "", true, "", AccountError::OutboundProxy},
      {"sip:alice@example.org", "", "sip:", "", "", true, "", AccountError::OutboundProxy},
      {"sip:alice@example.org", "", "", "stun server", "", true, "", AccountError::Stun},
      {"sip:alice@example.org", "", "", "", "Alice \"The\" W", true, "", AccountError::DisplayName},
      {"sip:alice@example.org", "", "", "", "", false, "", AccountError::NoPassword},
  };
  for (const auto& c : cases) {
    AccountSettings a;
    a.address = c.address;
    a.authUser = c.authUser;
    a.outboundProxy = c.proxy;
    a.stun = c.stun;
    a.displayName = c.displayName;
    a.passwordDpapi = c.stored;
    EXPECT_EQ(CheckAccount(a, c.typed), c.error) << c.address << " " << c.authUser << " " << c.proxy << " " << c.stun;
  }
  EXPECT_EQ(AddressAor("sip:alice@example.org"), "alice@example.org");
  EXPECT_EQ(AddressAor("alice@example.org"), "");
}

TEST_F(AccountLogicTest, Base64RoundTripsAndRefusesOtherText) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {{{}, ""},
               {{'f'}, "Zg=="},
               {{'f', 'o'}, "Zm8="},
               {{'f', 'o', 'o'}, "Zm9v"},
               {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
               {{0x00, 0xFF, 0xFE, 0x01}, "AP/+AQ=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    std::vector<std::uint8_t> back;
    EXPECT_TRUE(Base64Decode(c.text, &back)) << c.text;
    EXPECT_EQ(back, c.bytes) << c.text;
  }
  std::vector<std::uint8_t> out;
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z===", "Zm9v YmFy", "Zm9v!mFy", "=Zg="}) EXPECT_FALSE(Base64Decode(bad, &out)) << bad;
}

TEST_F(AccountLogicTest, StateAndErrorTextsInEveryLanguage) {
  EXPECT_EQ(AccountStateText(false, static_cast<int>(SipWord::Registered), u"a@b", 0),
            u"No state from the SIP bridge yet");
  EXPECT_EQ(AccountStateText(true, static_cast<int>(SipWord::Registered), u"alice@example.org", 0),
            u"Registered as alice@example.org");
  EXPECT_EQ(AccountStateText(true, static_cast<int>(SipWord::Refused), u"alice@example.org 401", 0),
            u"Registration refused (401): check the password");
  EXPECT_EQ(AccountErrorText(AccountError::Address, 0), u"The address must be sip:user@host");
  EXPECT_EQ(AccountErrorText(AccountError::None, 0), u"");
  for (int language : {0, 1, 2, 6}) {
    EXPECT_FALSE(AccountStateText(false, 0, u"", language).empty()) << language;
    for (int e = 1; e <= static_cast<int>(AccountError::NoPassword); ++e)
      EXPECT_FALSE(AccountErrorText(static_cast<AccountError>(e), language).empty()) << language << " " << e;
    for (unsigned base = IDS_TAB_ACCOUNT; base <= IDS_ACCOUNT_PASSWORD_KEPT; ++base)
      EXPECT_FALSE(Sys.strings->Load(language * 100 + base).empty()) << language << " " << base;
  }
}

}  // namespace
}  // namespace tl::test
