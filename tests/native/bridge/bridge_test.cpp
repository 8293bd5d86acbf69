// The bridge's brain between a recorded Tavelink and a recorded baresip:
// the lines Tavelink gets and the commands baresip gets, for each story.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/bridge.h"
#include "bridge/netstring.h"

namespace bridge {
namespace {

struct Recorder : BridgeSink {
  std::vector<std::string> lines, commands, traces;  // commands: "verb params"
  std::vector<std::string> tokens;
  int shown = 0;
  void ToClient(const std::string& line) override { lines.push_back(line); }
  void ToBaresip(const std::string& frame) override {
    NetstringReader r(1 << 20);
    r.Feed(frame.data(), frame.size());
    std::string p, e;
    ASSERT_EQ(r.Next(&p, &e), NetstringReader::Result::kFrame);
    auto j = nlohmann::json::parse(p);
    std::string params = j["params"];
    commands.push_back(j["command"].get<std::string>() + (params.empty() ? "" : " " + params));
    tokens.push_back(j["token"]);
  }
  void ShowContacts() override { ++shown; }
  void ContactsChanged() override {}
  void Trace(const std::string& line) override { traces.push_back(line); }
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : b(MakeSettings(), &rec) {}
  static Settings MakeSettings() {
    Settings s;
    s.domain = "example.org";
    s.audioIn["USB Audio Device"] = "alsa,plughw:1";
    return s;
  }

  void Feed(const std::string& json) {
    std::string f = Netstring(json);
    ASSERT_TRUE(b.OnBytes(f.data(), f.size(), now));
  }
  // The answer to the last command sent.
  void Answer(bool ok, const std::string& data = "") {
    nlohmann::json j = {{"response", true}, {"ok", ok}, {"data", data}, {"token", rec.tokens.back()}};
    Feed(j.dump());
  }
  void Event(const std::string& type, const std::string& id, const std::string& direction,
             const std::string& peer, const std::string& param = "") {
    nlohmann::json j = {{"event", true}, {"class", "call"}, {"type", type}, {"id", id},
                        {"direction", direction}, {"peeruri", peer}, {"param", param}};
    Feed(j.dump());
  }
  // Connected, with two contacts.
  void Online() {
    b.OnConnected(now);
    ASSERT_EQ(rec.commands.back(), "contacts");
    Answer(true, "\n--- Contacts (2) ---\n>     \x1b[32mOnline\x1b[;m Alice <sip:alice@example.org>\n"
                 "      \x1b[31mOffline\x1b[;m Bee <sip:b@127.0.0.1:5074;transport=tcp>\n");
    rec.lines.clear();
  }
  std::vector<std::string> Take() {
    auto l = rec.lines;
    rec.lines.clear();
    return l;
  }
  using L = std::vector<std::string>;

  Recorder rec;
  Bridge b;
  std::uint64_t now = 1000;
};

TEST_F(BridgeTest, OnlineOnceTheContactsAreIn) {
  b.OnCommand("get connstatus", now);
  EXPECT_EQ(Take(), L{"CONNSTATUS OFFLINE"});
  b.OnConnected(now);
  Answer(true, ">     Online Alice <sip:alice@example.org>\n");
  EXPECT_EQ(Take(), (L{"SIPSTATE READY", "CONNSTATUS ONLINE", "USERSTATUS ONLINE"}));
  b.OnCommand("search friends", now);
  b.OnCommand("get user ALICE displayname", now);
  b.OnCommand("get user alice onlinestatus", now);
  b.OnCommand("get user alice buddystatus", now);
  b.OnCommand("get user nobody onlinestatus", now);
  EXPECT_EQ(Take(), (L{"USERS alice", "USER ALICE DISPLAYNAME Alice", "USER alice ONLINESTATUS ONLINE",
                       "USER alice BUDDYSTATUS 3", "USER nobody ONLINESTATUS UNKNOWN"}));
}

TEST_F(BridgeTest, IncomingCallAnsweredAndEndedByTheFarParty) {
  Online();
  Event("CALL_INCOMING", "x1", "incoming", "sip:b@127.0.0.1:5074");
  EXPECT_EQ(Take(), L{"CALL 1 STATUS RINGING"});
  b.OnCommand("get call 1 partner_handle", now);
  b.OnCommand("get call 1 partner_dispname", now);
  b.OnCommand("get call 1 type", now);
  b.OnCommand("search activecalls", now);
  EXPECT_EQ(Take(), (L{"CALL 1 PARTNER_HANDLE b@127.0.0.1:5074", "CALL 1 PARTNER_DISPNAME Bee",
                       "CALL 1 TYPE INCOMING_P2P", "CALLS 1"}));
  b.OnCommand("set call 1 status inprogress", now);
  EXPECT_EQ(rec.commands.back(), "accept");
  Answer(true);
  Event("CALL_ESTABLISHED", "x1", "incoming", "sip:b@127.0.0.1:5074");
  EXPECT_EQ(Take(), L{"CALL 1 STATUS INPROGRESS"});
  now += 4500;
  b.OnCommand("get call 1 duration", now);
  EXPECT_EQ(Take(), L{"CALL 1 DURATION 4"});
  Event("CALL_CLOSED", "x1", "incoming", "sip:b@127.0.0.1:5074", "Connection reset by peer");
  b.OnCommand("search activecalls", now);
  b.OnCommand("get call 1 status", now);
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS FINISHED", "CALLS ", "CALL 1 STATUS FINISHED"}));
}

TEST_F(BridgeTest, EndsOfCallsThatNeverStarted) {
  Online();
  // Refused on the handset.
  Event("CALL_INCOMING", "r", "incoming", "sip:alice@example.org");
  b.OnCommand("set call 1 status finished", now);
  EXPECT_EQ(rec.commands.back(), "hangup");
  Answer(true);
  Event("CALL_CLOSED", "r", "incoming", "sip:alice@example.org", "Rejected");
  // Given up by the caller.
  Event("CALL_INCOMING", "m", "incoming", "sip:alice@example.org");
  Event("CALL_CLOSED", "m", "incoming", "sip:alice@example.org", "Connection reset by peer");
  // Cancelled on the handset.
  b.OnCommand("call alice", now);
  Answer(true);
  Event("CALL_RINGING", "c", "outgoing", "sip:alice@example.org");
  b.OnCommand("set call 3 status finished", now);
  Answer(true);
  Event("CALL_CLOSED", "c", "outgoing", "sip:alice@example.org", "Connection reset by user");
  // Busy, declined and unreachable at the far end.
  b.OnCommand("call x\"y", now);
  b.OnCommand("call b@127.0.0.1:5074", now);
  EXPECT_EQ(rec.commands.back(), "dial sip:b@127.0.0.1:5074;transport=tcp") << "the contact's own address";
  Answer(true);
  Event("CALL_CLOSED", "d", "outgoing", "sip:b@127.0.0.1:5074", "603 Decline");
  b.OnCommand("call 5551234", now);
  EXPECT_EQ(rec.commands.back(), "dial sip:5551234@example.org");
  b.OnCommand("get call 5 type", now);
  b.OnCommand("get call 3 type", now);
  Answer(false, "invalid address");
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS RINGING", "CALL 1 STATUS REFUSED", "CALL 2 STATUS RINGING",
                       "CALL 2 STATUS MISSED", "CALL 3 STATUS ROUTING", "CALL 3 STATUS RINGING",
                       "CALL 3 STATUS CANCELLED", "ERROR 34 Invalid user handle", "CALL 4 STATUS ROUTING",
                       "CALL 4 STATUS REFUSED", "CALL 5 STATUS ROUTING", "CALL 5 TYPE OUTGOING_PSTN",
                       "CALL 3 TYPE OUTGOING_P2P", "CALL 5 STATUS FAILED"}));
}

TEST_F(BridgeTest, HoldResumeDtmfAndMuteOnBaresip1) {
  Online();
  b.OnCommand("call alice", now);
  Answer(true);
  Event("CALL_ESTABLISHED", "o", "outgoing", "sip:alice@example.org");
  Take();
  b.OnCommand("set call 1 status onhold", now);
  EXPECT_EQ(rec.commands.back(), "hold");
  Answer(true);
  b.OnCommand("set call 1 dtmf 5", now);  // not while held
  b.OnCommand("set call 1 status inprogress", now);
  EXPECT_EQ(rec.commands.back(), "resume");
  Answer(true);
  b.OnCommand("set call 1 dtmf 5", now);
  EXPECT_EQ(rec.commands.back(), "sndcode 5");
  b.OnCommand("set mute on", now);
  EXPECT_EQ(rec.commands.back(), "mute") << "1.0 toggles";
  Answer(true, "\ncall muted\n");
  std::size_t sent = rec.commands.size();
  b.OnCommand("set mute on", now);
  EXPECT_EQ(rec.commands.size(), sent) << "a toggle must not be sent for a state already held";
  b.OnCommand("set mute off", now);
  EXPECT_EQ(rec.commands.back(), "mute");
  b.OnCommand("set call 1 join_conference 2", now);
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS ONHOLD", "CALL 1 STATUS LOCALHOLD", "ERROR 41 Action failed",
                       "CALL 1 STATUS INPROGRESS", "CALL 1 DTMF 5", "MUTE ON", "MUTE ON", "MUTE OFF",
                       "ERROR 41 Action failed"}));
}

TEST(BridgeVersion4, MuteTakesYesNoHangupTakesTheIdAndEventsNameThePeer) {
  Recorder rec;
  Settings s;
  s.baresipMajor = 4;
  Bridge b(s, &rec);
  b.OnConnected(0);
  // Recorded from baresip 4.x: display names in call events, hold events.
  for (const char* json :
       {R"({"event":true,"class":"call","type":"CALL_INCOMING","accountaor":"sip:me@example.org","direction":"incoming","peeruri":"sip:alice@example.org","peerdisplayname":"Alice Smith","id":"x1","param":"sip:alice@example.org"})",
        R"({"event":true,"class":"call","type":"CALL_ESTABLISHED","accountaor":"sip:me@example.org","direction":"incoming","peeruri":"sip:alice@example.org","peerdisplayname":"Alice Smith","id":"x1","param":"sip:alice@example.org"})",
        R"({"event":true,"class":"call","type":"CALL_HOLD","accountaor":"sip:me@example.org","direction":"incoming","peeruri":"sip:alice@example.org","peerdisplayname":"Alice Smith","id":"x1"})",
        R"({"event":true,"class":"call","type":"CALL_RESUME","accountaor":"sip:me@example.org","direction":"incoming","peeruri":"sip:alice@example.org","peerdisplayname":"Alice Smith","id":"x1"})"}) {
    std::string f = Netstring(json);
    ASSERT_TRUE(b.OnBytes(f.data(), f.size(), 0));
  }
  b.OnCommand("get call 1 partner_dispname", 0);
  b.OnCommand("set mute on", 0);
  EXPECT_EQ(rec.commands.back(), "mute yes");
  b.OnCommand("set mute off", 0);
  EXPECT_EQ(rec.commands.back(), "mute no");
  b.OnCommand("set call 1 status finished", 0);
  EXPECT_EQ(rec.commands.back(), "hangup x1");
  EXPECT_EQ(rec.lines, (std::vector<std::string>{"CALL 1 STATUS RINGING", "CALL 1 STATUS INPROGRESS",
                                                 "CALL 1 STATUS REMOTEHOLD", "CALL 1 STATUS INPROGRESS",
                                                 "CALL 1 PARTNER_DISPNAME Alice Smith", "MUTE ON", "MUTE OFF"}));
}

TEST_F(BridgeTest, BaresipGoneEndsTheCallsAndGoesOffline) {
  Online();
  Event("CALL_INCOMING", "x1", "incoming", "sip:alice@example.org");
  b.OnCommand("set call 1 status inprogress", now);
  Event("CALL_ESTABLISHED", "x1", "incoming", "sip:alice@example.org");
  Take();
  b.OnDisconnected("closed by baresip", now);
  b.OnCommand("get connstatus", now);
  b.OnCommand("call alice", now);  // nothing to place it with
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS FAILED", "SIPSTATE NOBARESIP 4444", "CONNSTATUS OFFLINE", "USERSTATUS OFFLINE",
                       "CONNSTATUS OFFLINE",
                       "CALL 2 STATUS ROUTING", "CALL 2 STATUS FAILED"}));
  // Back: online again once the contacts are in.
  Online();
  b.OnCommand("get connstatus", now);
  EXPECT_EQ(Take(), L{"CONNSTATUS ONLINE"});
}

TEST_F(BridgeTest, BrokenStreamsAreReportedAndDropped) {
  Online();
  for (const std::string& bad : {std::string("99999999:"), Netstring("{\"event\":"), Netstring("[]")}) {
    Bridge fresh(MakeSettings(), &rec);
    fresh.OnConnected(now);
    rec.traces.clear();
    EXPECT_FALSE(fresh.OnBytes(bad.data(), bad.size(), now)) << bad;
    ASSERT_FALSE(rec.traces.empty());
    EXPECT_EQ(rec.traces.back().rfind("BARESIP-BROKEN: ", 0), 0u) << rec.traces.back();
  }
  // Bytes of a connection already given up are not read.
  b.OnDisconnected("broken stream", now);
  Take();
  Event("CALL_INCOMING", "late", "incoming", "sip:alice@example.org");
  EXPECT_TRUE(Take().empty());
  Online();
  // An event the bridge does not know: a trace line, nothing else.
  rec.traces.clear();
  Feed(R"({"event":true,"class":"other","type":"SOMETHING_NEW"})");
  EXPECT_EQ(rec.traces, L{"BARESIP: event SOMETHING_NEW not used"});
  EXPECT_TRUE(Take().empty());
}

TEST_F(BridgeTest, PresenceIsPolledAndChangesAreSent) {
  Online();
  now += 2500;
  b.OnTick(now);
  EXPECT_EQ(rec.commands.back(), "contacts") << "the first poll is due";
  std::size_t sent = rec.commands.size();
  b.OnTick(now + 10);
  EXPECT_EQ(rec.commands.size(), sent) << "one poll at a time";
  Answer(true, "   Offline Alice <sip:alice@example.org>\n   Online Bee <sip:b@127.0.0.1:5074>\n");
  EXPECT_EQ(Take(), (L{"USER alice ONLINESTATUS OFFLINE", "USER b@127.0.0.1:5074 ONLINESTATUS ONLINE"}));
  b.OnTick(now + 100);
  EXPECT_EQ(rec.commands.size(), sent) << "not before the poll interval";
}

TEST_F(BridgeTest, SearchByTypingAndByButtons) {
  Online();
  b.OnCommand("open contacts", now);
  EXPECT_EQ(rec.shown, 1);
  EXPECT_EQ(Take(), L{"OPEN CONTACTS"});
  b.OnTyped('b', now);
  b.OnTyped('e', now + 300);  // "be": still Bee
  b.OnTyped('a', now + 2000);  // a pause: a new search, "a"
  b.OnTyped('z', now + 2100);  // "az": no contact, the selection stays
  b.OnStep(+1);
  b.OnStep(+1);  // the end of the list
  EXPECT_EQ(Take(), (L{"CONTACTS FOCUSED b@127.0.0.1:5074", "CONTACTS FOCUSED b@127.0.0.1:5074",
                       "CONTACTS FOCUSED alice", "CONTACTS FOCUSED b@127.0.0.1:5074",
                       "CONTACTS FOCUSED b@127.0.0.1:5074"}));
  b.OnCommand("BTN_PRESSED A", now);
  b.OnCommand("BTN_RELEASED A", now);
  b.OnCommand("BTN_PRESSED NO", now);
  b.OnCommand("BTN_RELEASED NO", now);
  b.OnCommand("focus", now);
  EXPECT_EQ(Take(), (L{"BTN_PRESSED A", "BTN_RELEASED A", "CONTACTS FOCUSED alice", "BTN_PRESSED NO",
                       "BTN_RELEASED NO", "FOCUS"}));
  EXPECT_EQ(rec.shown, 2);
}

TEST_F(BridgeTest, DevicesFromTheTableAndWhatHasNoMapping) {
  Online();
  b.OnCommand("set audio_in USB Audio Device", now);
  EXPECT_EQ(rec.commands.back(), "ausrc alsa,plughw:1");
  std::size_t sent = rec.commands.size();
  b.OnCommand("set audio_out Speakers", now);  // not in the table
  b.OnCommand("set ringer USB Audio Device", now);
  b.OnCommand("set ringtone 1 C:\\ring.wav", now);
  b.OnCommand("message alice hello", now);
  b.OnCommand("get skypeversion", now);
  b.OnCommand("protocol 8", now);
  b.OnCommand("fly away", now);
  EXPECT_EQ(rec.commands.size(), sent);
  EXPECT_EQ(Take(), (L{"AUDIO_IN USB Audio Device", "AUDIO_OUT Speakers", "RINGER USB Audio Device",
                       "RINGTONE 1 C:\\ring.wav", "MESSAGE 1 STATUS FAILED", "SKYPEVERSION 3.8.0.0-sipbridge",
                       "PROTOCOL 5", "ERROR 2 Unknown command"}));
}

TEST_F(BridgeTest, CallIdsThatAreNotOurs) {
  Online();
  b.OnCommand("get call 7 status", now);
  b.OnCommand("get call 01 status", now);
  b.OnCommand("set call 1 status finished", now);
  Event("CALL_CLOSED", "unknown", "incoming", "sip:x@example.org");
  EXPECT_EQ(Take(), (L{"ERROR 11 Invalid call id", "ERROR 11 Invalid call id", "ERROR 11 Invalid call id"}));
}

}  // namespace
}  // namespace bridge
