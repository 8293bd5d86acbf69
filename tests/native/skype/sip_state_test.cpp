// The SIP bridge's SIPSTATE line: parsed, kept, and nothing else changed.
#include "skype/sip_state.h"

#include <algorithm>
#include "app/phone_event.h"

#include "tests/native/skype/skype_fixture.h"

namespace tl::test {
namespace {

class SipStateTest : public SkypeTest {
 protected:
  SipStateTest() { Attach(); }
};

TEST_F(SipStateTest, EveryWordAndItsDetailAreKept) {
  struct Case {
    const char* line;
    SipWord word;
    const char* detail;
    bool problem;
  } cases[] = {
      {"SIPSTATE STARTING", SipWord::Starting, "", false},
      {"SIPSTATE READY", SipWord::Ready, "", false},
      {"SIPSTATE REGISTERING alice@example.org", SipWord::Registering, "alice@example.org", false},
      {"SIPSTATE REGISTERED alice@example.org", SipWord::Registered, "alice@example.org", false},
      {"SIPSTATE REFUSED alice@example.org 403", SipWord::Refused, "alice@example.org 403", true},
      {"SIPSTATE NOANSWER sip.example.org", SipWord::NoAnswer, "sip.example.org", true},
      {"SIPSTATE REGFAILED alice@example.org 488 Not Acceptable Here", SipWord::RegFailed,
       "alice@example.org 488 Not Acceptable Here", true},
      {"SIPSTATE NOBARESIP 4444", SipWord::NoBaresip, "4444", true},
      {"SIPSTATE NOSTART baresip\\baresip.exe", SipWord::NoStart, "baresip\\baresip.exe", true},
      {"SIPSTATE PORTBUSY 5060", SipWord::PortBusy, "5060", true},
      {"SIPSTATE NOSOUND", SipWord::NoSound, "", true},
      {"SIPSTATE CERT alice@example.org certificate has expired", SipWord::Cert,
       "alice@example.org certificate has expired", true},
      // An unknown word: the peer is still the bridge, no state is claimed.
      {"SIPSTATE SOMETHINGNEW x", SipWord::None, "x", false},
      {"SIPSTATE registered alice@example.org", SipWord::None, "alice@example.org", false},
  };
  for (const auto& c : cases) {
    ResetSipState();
    platform.events.phoneEvents.clear();
    const std::uint32_t before = Sip.Changes;
    Ui.RedrawRequest = 0;
    Receive(c.line);
    EXPECT_EQ(Ui.RedrawRequest, 1) << c.line;
    EXPECT_EQ(Sip.Seen, 1) << c.line;
    EXPECT_EQ(Sip.Word, c.word) << c.line;
    EXPECT_EQ(Utf8(Sip.Detail), c.detail) << c.line;
    EXPECT_EQ(SipProblem(Sip.Word), c.problem) << c.line;
    EXPECT_EQ(Sip.Changes, before + 1) << c.line;
    EXPECT_EQ(platform.events.phoneEvents, std::vector<long>{EVENT_SIP_STATE}) << c.line;
  }
}

TEST_F(SipStateTest, ALaterLineReplacesTheStateWhole) {
  Receive("SIPSTATE REFUSED alice@example.org 403");
  Receive("SIPSTATE NOSOUND");
  EXPECT_EQ(Sip.Word, SipWord::NoSound);
  EXPECT_EQ(Utf8(Sip.Detail), "");
  EXPECT_EQ(Sip.Changes, 2u);
}

TEST_F(SipStateTest, OtherLinesLeaveItAlone) {
  // What a real Skype sends, and words that only begin like the keyword.
  const char* lines[] = {"CONNSTATUS ONLINE", "USERSTATUS ONLINE", "SIPSTATEX READY", "SIPSTATES READY",
                         "PROTOCOL 5",         "ERROR 68 Access denied"};
  for (const char* line : lines) {
    platform.events.phoneEvents.clear();
    Receive(line);
    EXPECT_EQ(Sip.Seen, 0) << line;
    EXPECT_EQ(Sip.Word, SipWord::None) << line;
    EXPECT_EQ(Sip.Changes, 0u) << line;
    for (long e : platform.events.phoneEvents) EXPECT_NE(e, EVENT_SIP_STATE) << line;
  }
}

TEST_F(SipStateTest, TheLineChangesNothingOfSkypesModel) {
  LoadContacts({u"alice", u"bob"}, {1, 1});
  Model.SkypeOnline = 1;
  Model.UserStatus = 1;
  Ui.UiState = UI_IDLE;
  Receive("SIPSTATE REFUSED alice@example.org 401");
  EXPECT_EQ(Model.SkypeOnline, 1);
  EXPECT_EQ(Model.UserStatus, 1);
  EXPECT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(Model.ContactCount, 2);
  EXPECT_EQ(Ui.UiState, UI_IDLE);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SipStateTest, ALongDetailIsCutToItsBuffer) {
  std::string line = "SIPSTATE REGFAILED alice@example.org " + std::string(600, 'x');
  Receive(line);
  EXPECT_EQ(Sip.Word, SipWord::RegFailed);
  EXPECT_EQ(TextLen(Sip.Detail), static_cast<std::size_t>(kSipDetailChars - 1));
}

TEST_F(SipStateTest, TheBridgesCallInProgressAndItsPrivacy) {
  Receive("SIPSTATE REGISTERED alice@example.org");
  struct Step {
    const char* line;
    SipCallPrivacy privacy;  // after the line
    bool posted;             // EVENT_SIP_STATE: the tooltip is composed again
  } steps[] = {
      {"CALL 1 STATUS ROUTING", SipCallPrivacy::None, false},
      {"CALL 1 STATUS RINGING", SipCallPrivacy::None, false},
      // SRTP with keys in the SDP is secure before the answer.
      {"SIPCALL 1 MEDIA ENCRYPTED AES_CM_128_HMAC_SHA1_80", SipCallPrivacy::None, true},
      {"CALL 1 STATUS INPROGRESS", SipCallPrivacy::Encrypted, true},
      {"CALL 1 STATUS LOCALHOLD", SipCallPrivacy::Encrypted, false},
      {"CALL 1 STATUS INPROGRESS", SipCallPrivacy::Encrypted, false},
      {"CALL 1 STATUS FINISHED", SipCallPrivacy::None, true},
      // The next call, in the clear.
      {"CALL 2 STATUS INPROGRESS", SipCallPrivacy::Clear, true},
      {"CALL 1 STATUS FAILED", SipCallPrivacy::Clear, false},  // another call's end
      // Lines that say nothing of it.
      {"SIPCALL 2 MEDIA CLEAR", SipCallPrivacy::Clear, false},
      {"SIPCALL x MEDIA ENCRYPTED AES", SipCallPrivacy::Clear, false},
      {"SIPCALLS 2 MEDIA ENCRYPTED AES", SipCallPrivacy::Clear, false},
      {"CALL 2 DURATION 5", SipCallPrivacy::Clear, false},
      // Encrypted later (a DTLS handshake after the answer).
      {"SIPCALL 2 MEDIA ENCRYPTED AES_CM_128_HMAC_SHA1_32", SipCallPrivacy::Encrypted, true},
      {"CALL 2 STATUS MISSED", SipCallPrivacy::None, true},
  };
  for (const auto& s : steps) {
    platform.events.phoneEvents.clear();
    Receive(s.line);
    EXPECT_EQ(SipCallPrivacyNow(), s.privacy) << s.line;
    const bool posted = std::count(platform.events.phoneEvents.begin(), platform.events.phoneEvents.end(),
                                   static_cast<long>(EVENT_SIP_STATE)) > 0;
    EXPECT_EQ(posted, s.posted) << s.line;
  }
  EXPECT_EQ(Utf8(Sip.CallSuite), "AES_CM_128_HMAC_SHA1_32");
}

TEST_F(SipStateTest, ARealSkypesCallsHaveNoPrivacyWord) {
  // No SIPSTATE ever: the peer is Skype, and its calls leave the tooltip alone.
  for (const char* line : {"CALL 5 STATUS INPROGRESS", "SIPCALL 5 MEDIA ENCRYPTED AES"}) {
    platform.events.phoneEvents.clear();
    Receive(line);
    EXPECT_EQ(SipCallPrivacyNow(), SipCallPrivacy::None) << line;
    for (long e : platform.events.phoneEvents) EXPECT_NE(e, EVENT_SIP_STATE) << line;
  }
}

TEST_F(SipStateTest, DetailSplitsAtItsFirstSpace) {
  EXPECT_EQ(SipDetailHead(u"alice@example.org 403"), u"alice@example.org");
  EXPECT_EQ(SipDetailTail(u"alice@example.org 403"), u"403");
  EXPECT_EQ(SipDetailTail(u"a 488 Not Acceptable"), u"488 Not Acceptable");
  EXPECT_EQ(SipDetailHead(u"5060"), u"5060");
  EXPECT_EQ(SipDetailTail(u"5060"), u"");
  EXPECT_EQ(SipDetailHead(u""), u"");
}

}  // namespace
}  // namespace tl::test
