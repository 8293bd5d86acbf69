// The bridge's SIP state towards Tavelink and its account in baresip: the
// SIPSTATE line, online only while the account is registered, the account
// added once per connection, and the password in no line but the one
// command that hands it to baresip.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "bridge/bridge.h"
#include "bridge/netstring.h"

namespace bridge {
namespace {

constexpr const char* kPassword = "Pw;x";  // replaced below: ';' cannot be carried
constexpr const char* kSecret = "v3ry-S3cret";

struct Recorder : BridgeSink {
  std::vector<std::string> lines, commands, tokens, traces, frames;
  std::vector<std::string> allCommands, allTokens;  // kept when a test takes `commands`
  void ToClient(const std::string& line) override { lines.push_back(line); }
  void ToBaresip(const std::string& frame) override {
    frames.push_back(frame);
    // Every command of the write (callfind and the call's command leave in one).
    NetstringReader r(1 << 20);
    r.Feed(frame.data(), frame.size());
    std::string p, e;
    ASSERT_EQ(r.Next(&p, &e), NetstringReader::Result::kFrame);
    do {
      auto j = nlohmann::json::parse(p);
      std::string params = j["params"];
      commands.push_back(j["command"].get<std::string>() + (params.empty() ? "" : " " + params));
      tokens.push_back(j["token"]);
      allCommands.push_back(commands.back());
      allTokens.push_back(tokens.back());
    } while (r.Next(&p, &e) == NetstringReader::Result::kFrame);
  }
  void ShowContacts() override {}
  void ContactsChanged() override {}
  void Trace(const std::string& line) override { traces.push_back(line); }
};

class BridgeStateTest : public ::testing::Test {
 protected:
  static Settings WithAccount() {
    Settings s = ParseSettings("[Account]\nAddress=sip:alice@example.org\nRegisterSeconds=60\n");
    s.account.password = kSecret;  // as the shell fills it in
    return s;
  }
  void Make(const Settings& s) { b = std::make_unique<Bridge>(s, &rec); }

  void Feed(const std::string& json) {
    std::string f = Netstring(json);
    ASSERT_TRUE(b->OnBytes(f.data(), f.size(), now));
  }
  // The answer to the last command of that verb.
  void Answer(const std::string& verb, bool ok, const std::string& data = "") {
    for (std::size_t i = rec.allCommands.size(); i-- > 0;)
      if (rec.allCommands[i].rfind(verb, 0) == 0) {
        nlohmann::json j = {{"response", true}, {"ok", ok}, {"data", data}, {"token", rec.allTokens[i]}};
        Feed(j.dump());
        return;
      }
    FAIL() << "no " << verb << " sent";
  }
  void Contacts() { Answer("contacts", true, ">     Online Bob <sip:bob@example.org>\n"); }
  // A registration event as baresip 1.0.0 sends it (recorded).
  void Reg(const std::string& type, const std::string& aor, const std::string& param = "") {
    nlohmann::json j = {{"event", true}, {"type", type}, {"class", "register"}, {"accountaor", aor}};
    if (!param.empty()) j["param"] = param;
    Feed(j.dump());
  }
  std::vector<std::string> Take() {
    auto l = rec.lines;
    rec.lines.clear();
    return l;
  }
  std::vector<std::string> TakeCommands() {
    auto c = rec.commands;
    rec.commands.clear();
    rec.tokens.clear();
    return c;
  }
  // Connected to a baresip that has no agent for the account yet, and the
  // account registered.
  void Registered() {
    b->OnConnected(now);
    Answer("uafind", false);
    Answer("uanew", true, std::string("Creating UA for <sip:alice@example.org>;auth_pass=") + kSecret + ";regint=60");
    Contacts();
    Reg("REGISTERING", "sip:alice@example.org");
    Reg("REGISTER_OK", "sip:alice@example.org", "200 OK");
  }
  using L = std::vector<std::string>;

  Recorder rec;
  std::unique_ptr<Bridge> b;
  std::uint64_t now = 1000;
};

TEST_F(BridgeStateTest, AttachLearnsTheStateAtOnce) {
  Make(Settings());
  b->OnAttached();
  EXPECT_EQ(Take(), (L{"CONNSTATUS OFFLINE", "USERSTATUS OFFLINE", "SIPSTATE STARTING"}));
  b->OnConnected(now);
  Contacts();
  EXPECT_EQ(Take(), (L{"SIPSTATE READY", "CONNSTATUS ONLINE", "USERSTATUS ONLINE"}));
  // A client that attaches later (Tavelink started after the bridge) is
  // brought online as well.
  b->OnAttached();
  EXPECT_EQ(Take(), (L{"CONNSTATUS ONLINE", "USERSTATUS ONLINE", "SIPSTATE READY"}));
}

TEST_F(BridgeStateTest, OnlineOnlyWhileTheAccountIsRegistered) {
  Make(WithAccount());
  b->OnConnected(now);
  EXPECT_EQ(TakeCommands(), (L{"contacts", "uafind sip:alice@example.org"}));
  Answer("uafind", false);
  EXPECT_EQ(TakeCommands(), (L{"uanew <sip:alice@example.org>;auth_pass=" + std::string(kSecret) + ";regint=60"}));
  Answer("uanew", true);
  Contacts();
  b->OnCommand("search friends", now);
  EXPECT_EQ(Take(), (L{"SIPSTATE REGISTERING alice@example.org", "USERS "})) << "no contacts while unregistered";
  Reg("REGISTERING", "sip:alice@example.org");
  Reg("REGISTER_OK", "sip:alice@example.org", "200 OK");
  b->OnCommand("search friends", now);
  EXPECT_EQ(Take(), (L{"SIPSTATE REGISTERED alice@example.org", "CONNSTATUS ONLINE", "USERSTATUS ONLINE",
                       "USERS bob"}));
  // The registrar stops: the refresh times out (recorded), and it comes back.
  Reg("REGISTERING", "sip:alice@example.org");
  EXPECT_EQ(Take(), L{}) << "a refresh keeps the registration's standing";
  Reg("REGISTER_FAIL", "sip:alice@example.org", "Connection timed out");
  Reg("REGISTERING", "sip:alice@example.org");
  EXPECT_EQ(Take(), (L{"SIPSTATE NOANSWER example.org", "CONNSTATUS OFFLINE", "USERSTATUS OFFLINE"}));
  Reg("REGISTER_OK", "sip:alice@example.org", "200 OK");
  EXPECT_EQ(Take(), (L{"SIPSTATE REGISTERED alice@example.org", "CONNSTATUS ONLINE", "USERSTATUS ONLINE"}));
}

// baresip 1.0.0 against a local registrar that was stopped when the account
// was added and started again 70 s later, as recorded (regint=10: the
// refreshes bring REGISTER_OK without a REGISTERING before them).
TEST_F(BridgeStateTest, RecordedRegistrarStoppedAndBack) {
  Settings s = ParseSettings("[Account]\nAddress=sip:alice@127.0.0.1:15990\nRegisterSeconds=10\n");
  s.account.password = "right-pass";
  Make(s);
  b->OnConnected(now);
  Answer("uafind", false);
  ASSERT_EQ(rec.commands.back(), "uanew <sip:alice@127.0.0.1:15990>;auth_pass=right-pass;regint=10");
  Contacts();
  const char* const recorded[] = {
      R"({"event":true,"type":"REGISTERING","class":"register","accountaor":"sip:alice@127.0.0.1:15990"})",
      R"({"response":true,"ok":true,"data":"Creating UA for <sip:alice@127.0.0.1:15990>;auth_pass=right-pass;regint=10 ...\n\n--- User Agents (1) ---\n> sip:alice@127.0.0.1:15990                  \u001B[33mzzz\u001B[;m  Expires 0s\n\n","token":"TOKEN"})",
      R"({"event":true,"type":"REGISTER_FAIL","class":"register","accountaor":"sip:alice@127.0.0.1:15990","param":"Connection timed out"})",
      R"({"event":true,"type":"REGISTER_OK","class":"register","accountaor":"sip:alice@127.0.0.1:15990","param":"200 OK"})",
      R"({"event":true,"type":"REGISTER_OK","class":"register","accountaor":"sip:alice@127.0.0.1:15990","param":"200 OK"})",
  };
  for (const char* r : recorded) {
    std::string line = r;
    auto at = line.find("TOKEN");
    if (at != std::string::npos) line.replace(at, 5, rec.tokens.back());
    Feed(line);
  }
  EXPECT_EQ(Take(), (L{"SIPSTATE REGISTERING alice@127.0.0.1:15990", "SIPSTATE NOANSWER 127.0.0.1:15990",
                       "SIPSTATE REGISTERED alice@127.0.0.1:15990", "CONNSTATUS ONLINE", "USERSTATUS ONLINE"}));
  for (const auto& t : rec.traces) EXPECT_EQ(t.find("right-pass"), std::string::npos) << t;
}

TEST_F(BridgeStateTest, EventsOfOtherAgentsLeaveTheStateAlone) {
  // With an account: a hand-written agent's registration is its own.
  Make(WithAccount());
  Registered();
  Take();
  Reg("REGISTER_FAIL", "sip:other@example.net", "403 Forbidden");
  Reg("UNREGISTERING", "sip:other@example.net");
  EXPECT_EQ(Take(), L{});
  EXPECT_EQ(b->sipState().word, "REGISTERED");
  // Peer to peer: registrations of baresip's own agents change nothing.
  Make(Settings());
  b->OnConnected(now);
  Contacts();
  Take();
  Reg("REGISTER_FAIL", "sip:alice@example.org", "401 Unauthorized");
  EXPECT_EQ(Take(), L{});
  EXPECT_TRUE(b->online());
}

TEST_F(BridgeStateTest, OneAgentPerAddressAcrossReconnects) {
  Make(WithAccount());
  Registered();
  // baresip is reached again (a broken stream, say) and still has the
  // agent: it is deleted before the account is added again.
  b->OnDisconnected("broken stream", now);
  TakeCommands();
  b->OnConnected(now);
  Answer("uafind", true, "ua: sip:alice@example.org\n");
  Answer("uadel", true);
  Reg("UNREGISTERING", "sip:alice@example.org");
  Answer("uafind", false);
  Answer("uanew", true);
  auto c = TakeCommands();
  EXPECT_EQ(c, (L{"contacts", "uafind sip:alice@example.org", "uadel sip:alice@example.org",
                  "uafind sip:alice@example.org", "uanew <sip:alice@example.org>;auth_pass=" + std::string(kSecret) +
                                                      ";regint=60",
                  "uafind sip:alice@example.org"}))
      << "found once more, to be baresip's current agent, which dial uses";
  EXPECT_EQ(b->sipState().word, "REGISTERING") << "its own uadel is no failure";
  // A restarted baresip with no agent: one uanew, nothing deleted.
  b->OnDisconnected("closed by baresip", now);
  b->OnConnected(now);
  Answer("uafind", false);
  c = TakeCommands();
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& x) { return x.rfind("uanew ", 0) == 0; }), 1);
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& x) { return x.rfind("uadel ", 0) == 0; }), 0);
}

TEST_F(BridgeStateTest, ThePasswordIsInNoLineButTheUanewFrame) {
  Make(WithAccount());
  Registered();
  // The places that would show it: a refused command's answer, an event
  // that echoes it, a settings change.
  Answer("uanew", false, std::string("cannot parse <sip:alice@example.org>;auth_pass=") + kSecret);
  Reg("REGISTER_FAIL", "sip:alice@example.org", std::string("auth_pass=") + kSecret);
  Settings s = WithAccount();
  s.account.password = std::string(kSecret) + "2";
  b->OnSettings(s, now);
  Answer("uafind", false);
  std::size_t holding = 0;
  for (const auto& f : rec.frames)
    if (f.find(kSecret) != std::string::npos) {
      ++holding;
      EXPECT_NE(f.find("\"uanew\""), std::string::npos) << f;
    }
  EXPECT_EQ(holding, 2u) << "one uanew per account given";
  ASSERT_FALSE(rec.traces.empty());
  for (const auto& t : rec.traces) EXPECT_EQ(t.find(kSecret), std::string::npos) << t;
  for (const auto& l : rec.lines) EXPECT_EQ(l.find(kSecret), std::string::npos) << l;
  EXPECT_TRUE(std::any_of(rec.traces.begin(), rec.traces.end(),
                          [](const std::string& t) { return t.find("BARESIP> uanew") == 0; }))
      << "the command itself is traced, its password redacted";
}

TEST_F(BridgeStateTest, AccountChangesAreAppliedAtOnce) {
  Make(WithAccount());
  Registered();
  TakeCommands();
  Take();
  // The same settings read again: nothing to do.
  b->OnSettings(WithAccount(), now);
  EXPECT_EQ(TakeCommands(), L{});
  // Another address: the old agent goes, the new one comes.
  Settings bob = WithAccount();
  bob.account.address = "sip:bob@example.net";
  b->OnSettings(bob, now);
  Answer("uafind sip:alice", true);
  Answer("uadel", true);
  Answer("uafind sip:alice", false);
  Answer("uafind sip:bob", false);
  EXPECT_EQ(TakeCommands(), (L{"uafind sip:alice@example.org", "uadel sip:alice@example.org",
                               "uafind sip:alice@example.org", "uafind sip:bob@example.net",
                               "uanew <sip:bob@example.net>;auth_pass=" + std::string(kSecret) + ";regint=60"}));
  EXPECT_EQ(Take(), (L{"SIPSTATE REGISTERING bob@example.net", "CONNSTATUS OFFLINE", "USERSTATUS OFFLINE"}));
  // No account any more: peer to peer, online with the contacts.
  b->OnSettings(Settings(), now);
  Answer("uafind", false);
  EXPECT_EQ(TakeCommands(), L{"uafind sip:bob@example.net"});
  EXPECT_EQ(Take(), (L{"SIPSTATE READY", "CONNSTATUS ONLINE", "USERSTATUS ONLINE"}));
}

TEST_F(BridgeStateTest, AnAccountBaresipCannotTakeSaysWhy) {
  Settings s = WithAccount();
  s.account.password = kPassword;
  Make(s);
  b->OnConnected(now);
  EXPECT_EQ(TakeCommands(), (L{"contacts", "uafind sip:alice@example.org"}));
  Answer("uafind", false);
  EXPECT_EQ(TakeCommands(), L{}) << "no uanew";
  auto lines = Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("SIPSTATE REGFAILED alice@example.org the password", 0), 0u) << lines[0];
  // baresip refuses the line.
  Make(WithAccount());
  b->OnConnected(now);
  Answer("uafind", false);
  Answer("uanew", false, "Invalid argument");
  EXPECT_EQ(b->sipState().Line(), "SIPSTATE REGFAILED alice@example.org baresip did not take the account");
}

TEST_F(BridgeStateTest, BaresipOutOfReachAndItsStartFaults) {
  Make(Settings());
  b->OnTick(now);
  b->OnTick(now + 4999);
  EXPECT_EQ(Take(), L{}) << "starting";
  b->OnTick(now + 5000);
  EXPECT_EQ(Take(), L{"SIPSTATE NOBARESIP 4444"});
  // The baresip it started cannot take its ports (recorded lines), exits at once.
  b->OnBaresipOutput("\x1b[31mtcp: sock_bind: bind: Address already in use (af=2, 127.0.0.1:5060)");
  b->OnBaresipOutput("ua: init failed (Address already in use)");
  b->OnBaresipExited("baresip.exe", 200);
  EXPECT_EQ(Take(), L{"SIPSTATE PORTBUSY 5060"}) << "the port, not a failed start";
  b->OnTick(now + 20000);
  EXPECT_EQ(Take(), L{});
  // Another that exits at once, and one that cannot be started.
  Make(Settings());
  b->OnBaresipExited("baresip.exe", 2999);
  b->OnBaresipExited("baresip.exe", 60000);
  b->OnBaresipNotStarted("other.exe");
  EXPECT_EQ(Take(), (L{"SIPSTATE NOSTART baresip.exe", "SIPSTATE NOSTART other.exe"}));
  // Reached at last: the contacts prove it works.
  b->OnConnected(now);
  Contacts();
  EXPECT_EQ(Take(), (L{"SIPSTATE READY", "CONNSTATUS ONLINE", "USERSTATUS ONLINE"}));
  b->OnDisconnected("closed by baresip", now);
  EXPECT_EQ(Take(), (L{"SIPSTATE NOBARESIP 4444", "CONNSTATUS OFFLINE", "USERSTATUS OFFLINE"}));
}

TEST_F(BridgeStateTest, NoSoundDeviceIsOfflineUntilBaresipStartsAgain) {
  // As the Windows build under Wine showed it: no devices as it loads,
  // then the connection and the contacts, then a call whose sound fails.
  Make(Settings());
  b->OnBaresipStarted();
  b->OnBaresipOutput("winwave: output devices: 0, input devices: 0");
  b->OnConnected(now);
  Contacts();
  b->OnCommand("get connstatus", now);
  EXPECT_EQ(Take(), (L{"SIPSTATE NOSOUND", "CONNSTATUS OFFLINE"})) << "the device, over READY";
  nlohmann::json j = {{"event", true},  {"class", "call"},        {"type", "CALL_ESTABLISHED"},
                      {"id", "c1"},     {"direction", "incoming"}, {"peeruri", "sip:bob@example.org"}};
  Feed(j.dump());
  b->OnBaresipOutput("\x1b[31mwinwave: waveOutOpen: failed 2");
  b->OnBaresipOutput("audio: start_player failed (winwave.default): unknown error");
  EXPECT_EQ(b->sipState().word, "NOSOUND");
  // With a registered account as well.
  Make(WithAccount());
  Registered();
  b->OnBaresipOutput("winwave: waveInOpen: failed res=2");
  Reg("REGISTER_OK", "sip:alice@example.org", "200 OK");
  EXPECT_EQ(b->sipState().word, "NOSOUND") << "a refresh does not hide it";
  EXPECT_FALSE(b->online());
  // baresip started again (a device plugged in, the old one ended): what
  // the account says comes back.
  Take();
  b->OnBaresipStarted();
  EXPECT_EQ(Take(), (L{"SIPSTATE REGISTERED alice@example.org", "CONNSTATUS ONLINE", "USERSTATUS ONLINE"}));
}

TEST_F(BridgeStateTest, RefusedCertificateStandsOverTheBareFailureUntilRegistered) {
  const std::string refused = "tls: certificate refused: unable to get local issuer certificate";
  const std::string cert = "SIPSTATE CERT alice@example.org unable to get local issuer certificate";
  struct Case {
    const char* name;
    bool lineFirst;  // baresip's output line before the REGISTER_FAIL event (two channels)
  } cases[] = {{"line, then event", true}, {"event, then line", false}};
  for (const auto& c : cases) {
    Make(WithAccount());
    b->OnConnected(now);
    Answer("uafind", false);
    Answer("uanew", true);
    Contacts();
    Reg("REGISTERING", "sip:alice@example.org");
    Take();
    if (c.lineFirst) b->OnBaresipOutput(refused);
    Reg("REGISTER_FAIL", "sip:alice@example.org", "unknown error");
    if (!c.lineFirst) b->OnBaresipOutput(refused);
    EXPECT_EQ(b->sipState().Line(), cert) << c.name;
    // baresip retries: the attempt and its bare failure keep the reason.
    Reg("REGISTERING", "sip:alice@example.org");
    Reg("REGISTER_FAIL", "sip:alice@example.org", "unknown error");
    EXPECT_EQ(b->sipState().Line(), cert) << c.name;
    EXPECT_FALSE(b->online());
    // The registrar's own answer means TLS got through: it is the state now.
    Reg("REGISTER_FAIL", "sip:alice@example.org", "403 Forbidden");
    EXPECT_EQ(b->sipState().Line(), "SIPSTATE REFUSED alice@example.org 403") << c.name;
    // Registered at last: a later bare failure is no certificate's.
    Reg("REGISTER_OK", "sip:alice@example.org", "200 OK");
    EXPECT_TRUE(b->online());
    Reg("REGISTER_FAIL", "sip:alice@example.org", "unknown error");
    EXPECT_NE(b->sipState().word, "CERT") << c.name;
    EXPECT_FALSE(b->online()) << c.name;
  }
}

TEST_F(BridgeStateTest, RegisteredAccountsRefusalShowsWithItsNextFailure) {
  Make(WithAccount());
  Registered();
  Take();
  // A refresh meets a renewed certificate the computer does not trust.
  b->OnBaresipOutput("tls: certificate refused: certificate has expired");
  EXPECT_EQ(b->sipState().Line(), "SIPSTATE REGISTERED alice@example.org") << "no failure yet";
  Reg("REGISTER_FAIL", "sip:alice@example.org", "unknown error");
  EXPECT_EQ(Take(), (L{"SIPSTATE CERT alice@example.org certificate has expired", "CONNSTATUS OFFLINE",
                       "USERSTATUS OFFLINE"}));
  // A changed account starts afresh: its bare failure is not the old refusal.
  Settings s = WithAccount();
  s.account.transport = "tcp";
  b->OnSettings(s, now);
  Answer("uafind", false);
  Answer("uanew", true);
  Reg("REGISTER_FAIL", "sip:alice@example.org", "unknown error");
  EXPECT_NE(b->sipState().word, "CERT");
  EXPECT_FALSE(b->online());
}

// A call's events as baresip 1.0.0 sends them over ctrl_tcp (recorded: the
// SRTP call of the TLS story).
struct CallEventsTest : BridgeStateTest {
  void Call(const std::string& type, const std::string& param = "") {
    nlohmann::json j = {{"event", true}, {"class", "call"}, {"type", type}, {"id", "c7"},
                        {"direction", "outgoing"}, {"peeruri", "sip:bob@example.org"},
                        {"accountaor", "sip:alice@example.org"}};
    if (!param.empty()) j["param"] = param;
    Feed(j.dump());
  }
  std::vector<std::string> Traced(const std::string& part) {
    std::vector<std::string> out;
    for (const auto& t : rec.traces)
      if (t.find(part) != std::string::npos) out.push_back(t);
    return out;
  }
  void Dial(const std::string& mediaEncryption) {
    Settings s = WithAccount();
    s.account.mediaEncryption = mediaEncryption;
    Make(s);
    rec.traces.clear();
    Registered();
    b->OnCommand("call bob", now);
    Answer("dial", true);
    Take();
  }
};

TEST_F(CallEventsTest, SecureAudioIsToldOnceWithItsSuite) {
  Dial("required");
  Call("CALL_PROGRESS", "100 Trying");
  Call("CALL_RINGING");
  Call("CALL_MENC", "0,audio,AES_CM_128_HMAC_SHA1_80");
  Call("CALL_MENC", "0,audio,AES_CM_128_HMAC_SHA1_80");  // a stream update says it again
  Call("CALL_ESTABLISHED");
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS RINGING", "SIPCALL 1 MEDIA ENCRYPTED AES_CM_128_HMAC_SHA1_80",
                       "CALL 1 STATUS INPROGRESS"}));
  EXPECT_EQ(Traced("call 1 media"), L{"call 1 media encrypted (AES_CM_128_HMAC_SHA1_80)"});
  ASSERT_FALSE(b->calls().empty());
  EXPECT_TRUE(b->calls().back().encrypted);
}

TEST_F(CallEventsTest, OnlySecureAudioCounts) {
  struct Case {
    const char* param;
    const char* line;  // nullptr: nothing told
  } cases[] = {
      {"0,audio,AES_CM_128_HMAC_SHA1_32", "SIPCALL 1 MEDIA ENCRYPTED AES_CM_128_HMAC_SHA1_32"},
      {"0,audio,", "SIPCALL 1 MEDIA ENCRYPTED SRTP"},
      {"0,audio,AES 128;x\r\nCALL 9", "SIPCALL 1 MEDIA ENCRYPTED AES128xCALL9"},  // one line, one word
      {"0,video,AES_CM_128_HMAC_SHA1_80", nullptr},
      {"1,audio,ab12cd", nullptr},  // a verification asked for: not yet secure
      {"2,audio,ab12cd", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    Dial("offered");
    Call("CALL_RINGING");
    Take();
    Call("CALL_MENC", c.param);
    Call("CALL_ESTABLISHED");
    L want = c.line ? L{c.line, "CALL 1 STATUS INPROGRESS"} : L{"CALL 1 STATUS INPROGRESS"};
    EXPECT_EQ(Take(), want) << c.param;
    EXPECT_EQ(Traced("media in the clear").size(), c.line ? 0u : 1u) << c.param;
  }
}

TEST_F(CallEventsTest, RequiredEncryptionRefusedByTheFarPartyFails) {
  struct Case {
    const char* mediaEncryption;
    const char* reason;
    bool said;  // the log names the missing encryption
  } cases[] = {
      {"required", "488 Not Acceptable Here", true},
      {"offered", "488 Not Acceptable Here", false},
      {"off", "488 Not Acceptable Here", false},
      {"required", "480 Temporarily Unavailable", false},
  };
  for (const auto& c : cases) {
    Dial(c.mediaEncryption);
    Call("CALL_PROGRESS", "100 Trying");
    Call("CALL_CLOSED", c.reason);
    L want{"CALL 1 STATUS RINGING", c.said ? "SIPCALL 1 REASON NOENCRYPTION 488" : "", "CALL 1 STATUS FAILED"};
    if (!c.said) want[1] = std::string(c.reason).rfind("488", 0) == 0 ? "SIPCALL 1 REASON OTHER 488"
                                                                       : "SIPCALL 1 REASON UNAVAILABLE 480";
    EXPECT_EQ(Take(), want) << c.mediaEncryption << " " << c.reason;
    EXPECT_EQ(Traced("far party offers no encryption"),
              c.said ? L{"call 1 failed: far party offers no encryption"} : L{})
        << c.mediaEncryption << " " << c.reason;
    EXPECT_EQ(b->sipState().Line(), "SIPSTATE REGISTERED alice@example.org") << "the account's state stays";
  }
}

// Fails closed: an answered call of an account that requires encryption
// (SDES or DTLS-SRTP) and whose audio is not secure 5 s after the answer is
// hung up here, then ends FAILED with REASON NOENCRYPTION just before;
// secure in time (a DTLS handshake after the answer) or not required, it
// goes on.
TEST_F(CallEventsTest, AnAnsweredCallNotSecureInTimeIsHungUp) {
  struct Case {
    const char* mediaEncryption;
    std::uint64_t secureAfterMs;  // 0: never
    bool hungUp;
  } cases[] = {
      {"dtls", 0, true},
      {"required", 0, true},
      {"dtls", 170, false},
      {"dtls", 4999, false},
      {"offered", 0, false},
      {"off", 0, false},
  };
  // What the bridge sent baresip for the call (the presence poll aside).
  auto callCommands = [&] {
    L out;
    for (const auto& cmd : TakeCommands())
      if (cmd.rfind("contacts", 0) != 0) out.push_back(cmd);
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mediaEncryption + std::string(" secure after ") + std::to_string(c.secureAfterMs));
    Dial(c.mediaEncryption);
    Call("CALL_RINGING");
    const std::uint64_t answered = now;
    Call("CALL_ESTABLISHED");
    Take();
    TakeCommands();
    b->OnTick(answered + 1000);
    if (c.secureAfterMs) {
      now = answered + c.secureAfterMs;
      Call("CALL_MENC", "0,audio,AES_CM_128_HMAC_SHA1_80");
    }
    b->OnTick(answered + 4999);
    EXPECT_EQ(callCommands(), L{}) << "not before the time is up";
    b->OnTick(answered + 5000);
    b->OnTick(answered + 6000);
    const L sent = callCommands();
    const L hangup{"callfind c7", "hangup"};
    EXPECT_EQ(sent, c.hungUp ? hangup : L{});
    EXPECT_EQ(Traced("not encrypted 5 s after the answer").size(), c.hungUp ? 1u : 0u);
    // A DTLS-SRTP call is not said to be in the clear while its handshake runs.
    const bool dtls = std::string(c.mediaEncryption) == "dtls";
    EXPECT_EQ(Traced("call 1 media in the clear").size(), dtls ? 0u : 1u);
    EXPECT_EQ(Traced("call 1 media waiting for the DTLS-SRTP handshake").size(), dtls ? 1u : 0u);
    if (c.hungUp) Answer("hangup", true);
    Call("CALL_CLOSED", c.hungUp ? "Connection reset by user" : "Connection reset by peer");
    L lines = Take();
    if (!lines.empty() && lines.front().find("MEDIA ENCRYPTED") != std::string::npos) lines.erase(lines.begin());
    const L failed{"SIPCALL 1 REASON NOENCRYPTION", "CALL 1 STATUS FAILED"}, finished{"CALL 1 STATUS FINISHED"};
    EXPECT_EQ(lines, c.hungUp ? failed : finished);
    now = 1000;
  }
}

// A plain caller to an account that requires encryption is turned away by
// baresip (488) before any CALL_INCOMING: nothing reaches the handset, and
// the log says why only when encryption is required.
TEST_F(CallEventsTest, AnIncomingCallTurnedAwayByBaresipIsLogged) {
  for (const char* mediaEncryption : {"dtls", "required", "offered", "off"}) {
    SCOPED_TRACE(mediaEncryption);
    Dial(mediaEncryption);
    Call("CALL_CLOSED", "488 Not Acceptable Here");  // closes the call placed by Dial
    Take();
    rec.traces.clear();
    nlohmann::json in = {{"event", true}, {"class", "call"}, {"type", "CALL_CLOSED"}, {"id", "i9"},
                         {"direction", "incoming"}, {"peeruri", "sip:5551234@example.org"},
                         {"param", "No audio codecs"}};
    Feed(in.dump());
    EXPECT_EQ(Take(), L{});
    const bool required = std::string(mediaEncryption) == "dtls" || std::string(mediaEncryption) == "required";
    EXPECT_EQ(Traced("turned away by baresip"),
              required ? L{"incoming call from sip:5551234@example.org turned away by baresip (No audio codecs): "
                           "the account requires encryption"}
                       : L{});
  }
}

// The reason comes just before the end word(s), and only for a call placed
// here that the far side turned away: not for one answered, given up on the
// handset, or coming in.
TEST_F(CallEventsTest, AFailedCallsReasonComesBeforeItsEnd) {
  struct Case {
    const char* reason;
    bool answered, cancelled;
    L lines;
  } cases[] = {
      {"486 Busy Here", false, false, {"SIPCALL 1 REASON BUSY 486", "CALL 1 STATUS BUSY", "CALL 1 STATUS FINISHED"}},
      {"603 Decline", false, false, {"SIPCALL 1 REASON DECLINED 603", "CALL 1 STATUS REFUSED"}},
      {"404 Not Found", false, false, {"SIPCALL 1 REASON NOTFOUND 404", "CALL 1 STATUS FAILED"}},
      {"Connection timed out", false, false, {"SIPCALL 1 REASON TIMEOUT", "CALL 1 STATUS FAILED"}},
      {"500 Server Error", false, false, {"SIPCALL 1 REASON OTHER 500", "CALL 1 STATUS FAILED"}},
      {"Connection reset by peer", true, false, {"CALL 1 STATUS FINISHED"}},
      {"Connection reset by user", false, true, {"CALL 1 STATUS CANCELLED"}},
  };
  for (const auto& c : cases) {
    Dial("off");
    Call("CALL_RINGING");
    if (c.answered) Call("CALL_ESTABLISHED");
    if (c.cancelled) b->OnCommand("set call 1 status finished", now);
    Take();
    Call("CALL_CLOSED", c.reason);
    EXPECT_EQ(Take(), c.lines) << c.reason;
  }
  // An incoming call turned away by its caller: no reason either.
  Dial("off");
  nlohmann::json in = {{"event", true}, {"class", "call"}, {"type", "CALL_INCOMING"}, {"id", "i1"},
                       {"direction", "incoming"}, {"peeruri", "sip:carol@example.org"}};
  Feed(in.dump());
  in["type"] = "CALL_CLOSED";
  in["param"] = "486 Busy Here";
  Feed(in.dump());
  EXPECT_EQ(Take(), (L{"CALL 2 STATUS RINGING", "CALL 2 STATUS MISSED"}));
}

// Every attach repeats the privacy of the encrypted calls in progress after
// the state lines, and of no call that is in the clear or has ended.
TEST_F(CallEventsTest, AttachRepeatsThePrivacyOfCallsInProgress) {
  Dial("offered");
  Call("CALL_RINGING");
  Call("CALL_MENC", "0,audio,AES_CM_128_HMAC_SHA1_80");
  Call("CALL_ESTABLISHED");
  // A second call, placed at baresip itself, in the clear.
  nlohmann::json two = {{"event", true}, {"class", "call"}, {"type", "CALL_ESTABLISHED"}, {"id", "c8"},
                        {"direction", "outgoing"}, {"peeruri", "sip:carol@example.org"}};
  Feed(two.dump());
  Take();
  b->OnAttached();
  EXPECT_EQ(Take(), (L{"CONNSTATUS ONLINE", "USERSTATUS ONLINE", "SIPSTATE REGISTERED alice@example.org",
                       "SIPCALL 1 MEDIA ENCRYPTED AES_CM_128_HMAC_SHA1_80"}));
  Call("CALL_CLOSED", "Connection reset by peer");
  Take();
  b->OnAttached();
  EXPECT_EQ(Take(), (L{"CONNSTATUS ONLINE", "USERSTATUS ONLINE", "SIPSTATE REGISTERED alice@example.org"}));
}

TEST_F(BridgeStateTest, DigitsWithoutADomainAreAnInvalidNumber) {
  Make(Settings());
  b->OnConnected(now);
  Contacts();
  Take();
  struct Case {
    const char* command;
    const char* answer;
  } cases[] = {
      {"call 0301234", "ERROR 92 Invalid PSTN number"},
      {"call +49301234", "ERROR 92 Invalid PSTN number"},
      {"call *98#", "ERROR 92 Invalid PSTN number"},
      {"call carol", "ERROR 34 Invalid user handle"},
  };
  for (const auto& c : cases) {
    b->OnCommand(c.command, now);
    EXPECT_EQ(Take(), L{c.answer}) << c.command;
  }
  // With an account, its domain dials them; '#' goes escaped.
  Make(ParseSettings("[Account]\nAddress=sip:alice@example.org\n"));
  b->OnConnected(now);
  b->OnCommand("call *98#", now);
  EXPECT_EQ(rec.commands.back(), "dial sip:*98%23@example.org");
}

}  // namespace
}  // namespace bridge
