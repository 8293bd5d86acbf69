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

TEST_F(SipStateTest, AFailedCallsReasonIsKeptForItsEnd) {
  Receive("SIPSTATE REGISTERED alice@example.org");
  struct Case {
    const char* line;
    SipCallReason reason;  // what the call's end takes (None: nothing kept)
    int code;
  } cases[] = {
      {"SIPCALL 3 REASON NOENCRYPTION 488", SipCallReason::NoEncryption, 488},
      {"SIPCALL 3 REASON BUSY 486", SipCallReason::Busy, 486},
      {"SIPCALL 3 REASON NOTFOUND 404", SipCallReason::NotFound, 404},
      {"SIPCALL 3 REASON DECLINED 603", SipCallReason::Declined, 603},
      {"SIPCALL 3 REASON UNAVAILABLE 480", SipCallReason::Unavailable, 480},
      {"SIPCALL 3 REASON TIMEOUT", SipCallReason::Timeout, 0},
      {"SIPCALL 3 REASON OTHER 500", SipCallReason::Other, 500},
      {"SIPCALL 3 REASON OTHER", SipCallReason::Other, 0},
      // A word of a newer bridge is still a reason; a code out of SIP's range is none.
      {"SIPCALL 3 REASON SOMETHINGNEW 42", SipCallReason::Other, 0},
      {"SIPCALL 3 REASON busy 486", SipCallReason::Other, 486},
      // Not a reason line.
      {"SIPCALL 3 REASON", SipCallReason::None, 0},
      {"SIPCALL x REASON BUSY 486", SipCallReason::None, 0},
      {"SIPCALL 3 REASONS BUSY 486", SipCallReason::None, 0},
  };
  for (const auto& c : cases) {
    Receive(c.line);
    // Another call's end leaves it alone, and clears the failed screen's.
    EXPECT_EQ(TakeSipCallReason(u"4"), SipCallReason::None) << c.line;
    EXPECT_EQ(TakeSipCallReason(u"3x"), SipCallReason::None) << c.line;
    EXPECT_EQ(TakeSipCallReason(u"3"), c.reason) << c.line;
    EXPECT_EQ(Sip.FailedReason, c.reason) << c.line;
    EXPECT_EQ(Sip.FailedCode, c.code) << c.line;
    // Taken once.
    EXPECT_EQ(TakeSipCallReason(u"3"), SipCallReason::None) << c.line;
  }
}

TEST_F(SipStateTest, APrivacyToldBeforeTheCallIsLearntCountsOnceItIs) {
  // An attach mid-call: the bridge repeats its lines, then the program asks
  // for the calls and learns them; two encrypted calls and one in the clear.
  for (const char* line : {"SIPSTATE REGISTERED alice@example.org", "SIPCALL 4 MEDIA ENCRYPTED AES_CM_128_HMAC_SHA1_80",
                           "SIPCALL 5 MEDIA ENCRYPTED AES_CM_128_HMAC_SHA1_80"})
    Receive(line);
  EXPECT_EQ(SipCallPrivacyNow(), SipCallPrivacy::None);
  const struct {
    const char* line;
    SipCallPrivacy privacy;
  } steps[] = {
      {"CALL 4 STATUS INPROGRESS", SipCallPrivacy::Encrypted},
      {"CALL 6 STATUS INPROGRESS", SipCallPrivacy::Clear},
      {"CALL 5 STATUS REMOTEHOLD", SipCallPrivacy::Encrypted},
      {"CALL 4 STATUS LOCALHOLD", SipCallPrivacy::Encrypted},
      {"CALL 6 STATUS FINISHED", SipCallPrivacy::Encrypted},
      {"CALL 4 STATUS FINISHED", SipCallPrivacy::None},
      {"CALL 5 STATUS INPROGRESS", SipCallPrivacy::Encrypted},
      {"CALL 5 STATUS FINISHED", SipCallPrivacy::None},
      // An ended call's number is forgotten: said again, it is a new call's.
      {"CALL 4 STATUS INPROGRESS", SipCallPrivacy::Clear},
  };
  for (const auto& s : steps) {
    Receive(s.line);
    EXPECT_EQ(SipCallPrivacyNow(), s.privacy) << s.line;
  }
}

TEST_F(SipStateTest, ABridgeStartedAgainStartsWithNoCalls) {
  StateGuard g(StateLock);
  HandleAttachAnswer(kSkypeWindow, ATTACH_SUCCESS, nullptr);
  for (const char* line : {"SIPSTATE REGISTERED alice@example.org", "SIPCALL 1 MEDIA ENCRYPTED AES",
                           "CALL 1 STATUS INPROGRESS", "SIPCALL 2 REASON BUSY 486"})
    Receive(line);
  ASSERT_EQ(SipCallPrivacyNow(), SipCallPrivacy::Encrypted);
  // The same bridge attaching again keeps what it said (its lines come again).
  HandleAttachAnswer(kSkypeWindow, ATTACH_SUCCESS, nullptr);
  EXPECT_EQ(SipCallPrivacyNow(), SipCallPrivacy::Encrypted);
  // Another process: its call 1 is not the old one's.
  platform.skype.processId = 4343;
  HandleAttachAnswer(kSkypeWindow, ATTACH_SUCCESS, nullptr);
  EXPECT_EQ(SipCallPrivacyNow(), SipCallPrivacy::None);
  Receive("CALL 1 STATUS INPROGRESS");
  EXPECT_EQ(SipCallPrivacyNow(), SipCallPrivacy::Clear);
  EXPECT_EQ(TakeSipCallReason(u"2"), SipCallReason::None);
  EXPECT_EQ(Sip.Word, SipWord::Registered) << "the state line stands until the new one's";
}

TEST_F(SipStateTest, ARealSkypesSipCallLinesAreIgnored) {
  for (const char* line : {"SIPCALL 5 REASON BUSY 486", "SIPCALL 5 MEDIA ENCRYPTED AES"}) Receive(line);
  EXPECT_EQ(TakeSipCallReason(u"5"), SipCallReason::None);
  EXPECT_EQ(Sip.EncryptedCalls[0], 0);
  EXPECT_EQ(Sip.Seen, 0);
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
