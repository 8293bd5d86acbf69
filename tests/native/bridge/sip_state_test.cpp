// The bridge's SIP state: what each registration event and reason of
// baresip gives, and which lines of baresip's output tell of a fault.
#include <gtest/gtest.h>

#include "bridge/sip_state.h"

namespace bridge {
namespace {

TEST(SipState, RegistrationEventsAndReasons) {
  struct Case {
    const char* type;
    const char* reason;
    const char* line;  // nullptr: not a state change
    bool online;
  } cases[] = {
      // Recorded from baresip 1.0.0 against a local registrar.
      {"REGISTERING", "", "SIPSTATE REGISTERING alice@example.org", false},
      {"REGISTER_OK", "200 OK", "SIPSTATE REGISTERED alice@example.org", true},
      {"REGISTER_FAIL", "401 Unauthorized", "SIPSTATE REFUSED alice@example.org 401", false},
      {"REGISTER_FAIL", "403 Forbidden", "SIPSTATE REFUSED alice@example.org 403", false},
      {"REGISTER_FAIL", "Connection timed out", "SIPSTATE NOANSWER sip.example.org", false},
      // Read from baresip's and its SIP library's sources.
      {"REGISTER_FAIL", "407 Proxy Authentication Required", "SIPSTATE REFUSED alice@example.org 407", false},
      {"REGISTER_FAIL", "408 Request Timeout", "SIPSTATE NOANSWER sip.example.org", false},
      {"REGISTER_FAIL", "Connection refused", "SIPSTATE NOANSWER sip.example.org", false},
      {"REGISTER_FAIL", "Network is unreachable", "SIPSTATE NOANSWER sip.example.org", false},
      {"REGISTER_FAIL", "503 Service Unavailable", "SIPSTATE REGFAILED alice@example.org 503 Service Unavailable",
       false},
      {"REGISTER_FAIL", "4031 not a code", "SIPSTATE NOANSWER sip.example.org", false},
      // The Windows build under Wine, a registrar port nobody listens on.
      {"REGISTER_FAIL", "unknown error", "SIPSTATE NOANSWER sip.example.org", false},
      {"REGISTER_FAIL", "606 Not Acceptable", "SIPSTATE REGFAILED alice@example.org 606 Not Acceptable", false},
      {"REGISTER_FAIL", "TLS certificate verify failed", "SIPSTATE CERT alice@example.org TLS certificate verify failed",
       false},
      {"REGISTER_FAIL", "", "SIPSTATE REGFAILED alice@example.org unknown reason", false},
      {"REGISTER_FAIL", "500 bad\r\nline", "SIPSTATE REGFAILED alice@example.org 500 bad  line", false},
      {"CALL_CLOSED", "403 Forbidden", nullptr, false},
      {"UNREGISTERING", "", nullptr, false},
  };
  for (const auto& c : cases) {
    SipState s;
    bool changed = StateForRegistration(c.type, c.reason, "alice@example.org", "sip.example.org", &s);
    ASSERT_EQ(changed, c.line != nullptr) << c.type << " " << c.reason;
    if (!changed) continue;
    EXPECT_EQ(s.Line(), c.line);
    EXPECT_EQ(s.online(), c.online) << c.line;
  }
}

TEST(SipState, FaultsInBaresipsOutput) {
  struct Case {
    const char* line;
    const char* state;  // nullptr: says nothing
  } cases[] = {
      // baresip 1.0.0's own lines (its colour codes included) with the SIP
      // port, then the ctrl_tcp port, held by another program.
      {"\x1b[31mtcp: sock_bind: bind: Address already in use (af=2, 127.0.0.1:5060)", "SIPSTATE PORTBUSY 5060"},
      {"\x1b[;m\x1b[31mua: SIP Transport failed: Address already in use", nullptr},
      {"\x1b[31mctrl_tcp: failed to listen on TCP 127.0.0.1:4444 (Address already in use)", "SIPSTATE PORTBUSY 4444"},
      {"module ctrl_tcp.so: Address already in use", nullptr},
      {"[::1]:5062 bind failed: WSAEADDRINUSE", "SIPSTATE PORTBUSY 5062"},
      // The Windows build under Wine, its SIP port held by another baresip.exe.
      {"tcp: sock_bind: bind: unknown error (af=2, 127.0.0.1:45945)", "SIPSTATE PORTBUSY 45945"},
      {"tcp: sock_listen: listen(): unknown error", nullptr},
      {"\x1b[31mua: SIP Transport failed: unknown error", nullptr},
      {"ctrl_tcp: failed to listen on TCP 127.0.0.1:4444 (unknown error)", "SIPSTATE PORTBUSY 4444"},
      {"Binding to interface or IP address '127.0.0.1'", nullptr},
      // No sound device: ALSA's and the Windows module's words.
      {"\x1b[31malsa: could not open auplay device 'default' (No such file or directory)", "SIPSTATE NOSOUND"},
      {"winwave: waveInOpen: failed res=2", "SIPSTATE NOSOUND"},
      // The Windows build under Wine with no sound devices, as it loads.
      {"winwave: output devices: 0, input devices: 0", "SIPSTATE NOSOUND"},
      {"winwave: output devices: 2, input devices: 0", "SIPSTATE NOSOUND"},
      {"winwave: output devices: 1, input devices: 10", nullptr},
      {"winwave: waveOutOpen: failed 2", "SIPSTATE NOSOUND"},
      {"audio: start_source failed (winwave.): No such device", "SIPSTATE NOSOUND"},
      // Lines that tell of nothing wrong.
      {"ausrc: winwave", nullptr},
      {"baresip is ready.", nullptr},
      {"could not open contacts file", nullptr},
      {"", nullptr},
      // The shipped baresip's refusal of a registrar's certificate (as it
      // prints them, colour code before), the reason kept word for word.
      {"\x1b[;mtls: certificate refused: unable to get local issuer certificate",
       "SIPSTATE CERT alice@example.org unable to get local issuer certificate"},
      {"tls: certificate refused: IP address mismatch", "SIPSTATE CERT alice@example.org IP address mismatch"},
      {"tls: certificate refused: certificate has expired\r",
       "SIPSTATE CERT alice@example.org certificate has expired"},
      {"tls: certificate refused:", "SIPSTATE CERT alice@example.org unknown reason"},
      {"\x1b[31mreg: sip:alice@example.org: Register: unknown error", nullptr},
      {"tls: certificate verified", nullptr},
  };
  for (const auto& c : cases) {
    SipState s;
    bool found = StateForOutputLine(c.line, "alice@example.org", &s);
    ASSERT_EQ(found, c.state != nullptr) << c.line;
    if (found) {
      EXPECT_EQ(s.Line(), c.state);
      EXPECT_FALSE(s.online());
    }
  }
}

TEST(SipState, CertificateRefusalNeedsAnAccountOfTheBridges) {
  // Without one the refusal is a hand-written account's: not the bridge's state.
  SipState s;
  EXPECT_FALSE(StateForOutputLine("tls: certificate refused: IP address mismatch", "", &s));
  EXPECT_EQ(s.Line(), "SIPSTATE STARTING") << "left as it was";
}

TEST(SipState, LineIsOneBoundedLine) {
  SipState s{"REGFAILED", "alice@example.org " + std::string(500, 'x') + "\n"};
  std::string line = s.Line();
  EXPECT_EQ(line.size(), kMaxSipStateLine);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.rfind("SIPSTATE REGFAILED alice@example.org x", 0), 0u);
  EXPECT_EQ((SipState{"READY", ""}).Line(), "SIPSTATE READY") << "no trailing space without a detail";
  EXPECT_EQ(SipState().Line(), "SIPSTATE STARTING");
}

}  // namespace
}  // namespace bridge
