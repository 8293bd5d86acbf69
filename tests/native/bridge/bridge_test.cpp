// The bridge's brain between a recorded Tavelink and a recorded baresip:
// the lines Tavelink gets and the commands baresip gets, for each story.
#include <algorithm>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/bridge.h"
#include "bridge/netstring.h"

namespace bridge {
namespace {

// Stands in for both ends of the bridge and keeps what it sends. Tests clear lines through Take or
// by hand, while commands, tokens and writes grow until the test ends. That is why tests note a
// size first and compare it afterwards to show that something was sent or held back.
struct Recorder : BridgeSink {
  std::vector<std::string> lines, commands, traces;  // commands: "verb params"
  // Pushed together with commands, so the same index in both means the same command. Answer relies
  // on this to address its reply.
  std::vector<std::string> tokens;
  std::vector<std::vector<std::string>> writes;  // the commands of each write, in order
  int shown = 0;
  void ToClient(const std::string& line) override { lines.push_back(line); }
  // One call counts as one write, however many netstrings it holds. A callfind and the command it
  // selects a call for therefore land together in one entry of writes.
  void ToBaresip(const std::string& frames) override {
    NetstringReader r(1 << 20);
    r.Feed(frames.data(), frames.size());
    std::string p, e;
    // Added before the decoding starts, so a write without a single frame still leaves an entry,
    // and the last assertion here catches it.
    writes.emplace_back();
    NetstringReader::Result got;
    while ((got = r.Next(&p, &e)) == NetstringReader::Result::kFrame) {
      auto j = nlohmann::json::parse(p);
      // The conversion to a string throws when the field is absent or not a string, so the bridge
      // has to send params even for a command without any, and the same goes for the token.
      std::string params = j["params"];
      commands.push_back(j["command"].get<std::string>() + (params.empty() ? "" : " " + params));
      tokens.push_back(j["token"]);
      writes.back().push_back(commands.back());
    }
    // The loop also stops on bytes the reader rejects. Only kNeedMore is the normal end, and the
    // reader's own error text is shown otherwise.
    ASSERT_EQ(got, NetstringReader::Result::kNeedMore) << e;
    ASSERT_FALSE(writes.back().empty());
  }
  void ShowContacts() override { ++shown; }
  void ContactsChanged() override {}
  void Trace(const std::string& line) override { traces.push_back(line); }
};

// A bridge wired to a Recorder, with a clock the test moves by hand. Tests play baresip through
// Feed, Event and Answer, play Tavelink through OnCommand, and then compare what Take returns and
// what the recorder holds.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : BridgeTest(1) {}
  explicit BridgeTest(int baresipMajor) : b(MakeSettings(baresipMajor), &rec) {}
  // Static because the constructor calls it while the members are still being built, and because
  // some tests make a second bridge with the same settings. The device table has a single entry,
  // for audio_in, so a device set for another purpose has no mapping.
  static Settings MakeSettings(int baresipMajor = 1) {
    Settings s;
    s.baresipMajor = baresipMajor;
    s.domain = "example.org";
    s.audioIn["USB Audio Device"] = "alsa,plughw:1";
    return s;
  }

  // Hands over one whole frame and expects the bridge to accept it. A failed ASSERT leaves only
  // this helper, not the test, so input meant to be refused goes to OnBytes directly.
  void Feed(const std::string& json) {
    std::string f = Netstring(json);
    ASSERT_TRUE(b.OnBytes(f.data(), f.size(), now));
  }
  // The answer to the last command sent (or to the one `back` before it).
  void Answer(bool ok, const std::string& data = "", std::size_t back = 0) {
    // Counts back from the newest token. After a write of callfind and accept, back 0 answers the
    // accept and back 1 the callfind. There must be more than `back` tokens recorded, or the
    // unsigned index wraps around.
    nlohmann::json j = {{"response", true}, {"ok", ok}, {"data", data},
                        {"token", rec.tokens[rec.tokens.size() - 1 - back]}};
    Feed(j.dump());
  }
  // Carries no peerdisplayname, so a partner's name in tests using this helper has to come from
  // the contact list. Tests of that field or of nulls write their JSON out.
  void Event(const std::string& type, const std::string& id, const std::string& direction,
             const std::string& peer, const std::string& param = "") {
    nlohmann::json j = {{"event", true}, {"class", "call"}, {"type", type}, {"id", id},
                        {"direction", direction}, {"peeruri", peer}, {"param", param}};
    Feed(j.dump());
  }
  // Connected, with two contacts.
  void Online() {
    // Connecting makes the bridge ask for the contacts, and that request has to be the newest
    // command when Answer picks its token.
    b.OnConnected(now);
    ASSERT_EQ(rec.commands.back(), "contacts");
    Answer(true, "\n--- Contacts (2) ---\n>     \x1b[32mOnline\x1b[;m Alice <sip:alice@example.org>\n"
                 "      \x1b[31mOffline\x1b[;m Bee <sip:b@127.0.0.1:5074;transport=tcp>\n");
    // Drops the state lines of going online, so the first Take of a test shows only what the test
    // itself caused.
    rec.lines.clear();
  }
  // Empties the list as it reads it, so each comparison covers just the lines since the one
  // before, and an unexpected extra line makes it fail.
  std::vector<std::string> Take() {
    auto l = rec.lines;
    rec.lines.clear();
    return l;
  }
  using L = std::vector<std::string>;

  // Must stay above the bridge: members are built in this order and destroyed in reverse, and the
  // bridge is given this object's address.
  Recorder rec;
  Bridge b;
  // Milliseconds. It moves only where a test adds to it, which makes durations and poll times
  // exact.
  std::uint64_t now = 1000;
};

// A connection alone does not count as online. The three state lines are expected only after the
// contact list has been answered.
TEST_F(BridgeTest, OnlineOnceTheContactsAreIn) {
  b.OnCommand("get connstatus", now);
  EXPECT_EQ(Take(), L{"CONNSTATUS OFFLINE"});
  b.OnConnected(now);
  Answer(true, ">     Online Alice <sip:alice@example.org>\n");
  EXPECT_EQ(Take(), (L{"SIPSTATE READY", "CONNSTATUS ONLINE", "USERSTATUS ONLINE"}));
  b.OnCommand("search friends", now);
  // Handles match without regard to case, and the reply repeats the handle as it was asked: ALICE
  // here, alice in the next ones.
  b.OnCommand("get user ALICE displayname", now);
  b.OnCommand("get user alice onlinestatus", now);
  b.OnCommand("get user alice buddystatus", now);
  b.OnCommand("get user nobody onlinestatus", now);
  EXPECT_EQ(Take(), (L{"USERS alice", "USER ALICE DISPLAYNAME Alice", "USER alice ONLINESTATUS ONLINE",
                       "USER alice BUDDYSTATUS 3", "USER nobody ONLINESTATUS UNKNOWN"}));
}

TEST_F(BridgeTest, IncomingCallAnsweredAndEndedByTheFarParty) {
  Online();
  // The event's address lacks the ;transport=tcp that Bee's contact has. The partner must still be
  // recognised, or the display name asked for below would not be Bee.
  Event("CALL_INCOMING", "x1", "incoming", "sip:b@127.0.0.1:5074");
  EXPECT_EQ(Take(), L{"CALL 1 STATUS RINGING"});
  b.OnCommand("get call 1 partner_handle", now);
  b.OnCommand("get call 1 partner_dispname", now);
  b.OnCommand("get call 1 type", now);
  b.OnCommand("search activecalls", now);
  EXPECT_EQ(Take(), (L{"CALL 1 PARTNER_HANDLE b@127.0.0.1:5074", "CALL 1 PARTNER_DISPNAME Bee",
                       "CALL 1 TYPE INCOMING_P2P", "CALLS 1"}));
  // The command, baresip's yes and the established event together give a single INPROGRESS line.
  b.OnCommand("set call 1 status inprogress", now);
  EXPECT_EQ(rec.commands.back(), "accept");
  Answer(true);
  Event("CALL_ESTABLISHED", "x1", "incoming", "sip:b@127.0.0.1:5074");
  EXPECT_EQ(Take(), L{"CALL 1 STATUS INPROGRESS"});
  // 4500 ms of talk is reported as 4: whole seconds, with the rest cut off.
  now += 4500;
  b.OnCommand("get call 1 duration", now);
  EXPECT_EQ(Take(), L{"CALL 1 DURATION 4"});
  Event("CALL_CLOSED", "x1", "incoming", "sip:b@127.0.0.1:5074", "Connection reset by peer");
  // An ended call leaves the active list, which is then "CALLS " with its trailing space, but its
  // status can still be asked for.
  b.OnCommand("search activecalls", now);
  b.OnCommand("get call 1 status", now);
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS FINISHED", "CALLS ", "CALL 1 STATUS FINISHED"}));
}

// CALL_CLOSED alone does not say how a call ended. The final status also depends on the direction,
// on whether the handset asked for the end, and on a SIP code in the param: REFUSED, MISSED,
// CANCELLED, REFUSED with a reason, and FAILED.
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
  // Accepts the dial but gives no call id. The bridge has to tie the id "c" of the ringing event
  // to call 3, which it placed itself.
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
  // The first event for this id is already the end, so it must be matched to the waiting call 4.
  // The bad handle before it used up no number. The leading 603 gives the SIPCALL reason line
  // ahead of REFUSED.
  Event("CALL_CLOSED", "d", "outgoing", "sip:b@127.0.0.1:5074", "603 Decline");
  // No contact has this handle, so it is dialled at the domain from the settings. Its type is
  // OUTGOING_PSTN, while alice counts as OUTGOING_P2P.
  b.OnCommand("call 5551234", now);
  EXPECT_EQ(rec.commands.back(), "dial sip:5551234@example.org");
  // Asked before the dial is answered, so both TYPE lines stand ahead of call 5's FAILED in the
  // expected list.
  b.OnCommand("get call 5 type", now);
  b.OnCommand("get call 3 type", now);
  Answer(false, "invalid address");
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS RINGING", "CALL 1 STATUS REFUSED", "CALL 2 STATUS RINGING",
                       "CALL 2 STATUS MISSED", "CALL 3 STATUS ROUTING", "CALL 3 STATUS RINGING",
                       "CALL 3 STATUS CANCELLED", "ERROR 34 Invalid user handle", "CALL 4 STATUS ROUTING",
                       "SIPCALL 4 REASON DECLINED 603", "CALL 4 STATUS REFUSED", "CALL 5 STATUS ROUTING",
                       "CALL 5 TYPE OUTGOING_PSTN", "CALL 3 TYPE OUTGOING_P2P", "CALL 5 STATUS FAILED"}));
}

TEST_F(BridgeTest, HoldResumeDtmfAndMuteOnBaresip1) {
  Online();
  b.OnCommand("call alice", now);
  Answer(true);
  Event("CALL_ESTABLISHED", "o", "outgoing", "sip:alice@example.org");
  Take();
  // One hold gives two status lines, ONHOLD and then LOCALHOLD.
  b.OnCommand("set call 1 status onhold", now);
  EXPECT_EQ(rec.commands.back(), "hold");
  Answer(true);
  // Answered with ERROR 41 because the call is held. The same tone goes through once the call is
  // resumed.
  b.OnCommand("set call 1 dtmf 5", now);  // not while held
  b.OnCommand("set call 1 status inprogress", now);
  EXPECT_EQ(rec.commands.back(), "resume");
  Answer(true);
  b.OnCommand("set call 1 dtmf 5", now);
  EXPECT_EQ(rec.commands.back(), "sndcode 5");
  b.OnCommand("set mute on", now);
  EXPECT_EQ(rec.commands.back(), "mute") << "1.0 toggles";
  // The text of the answer confirms the new state, which is what lets the bridge hold back the
  // next toggle.
  Answer(true, "\ncall muted\n");
  std::size_t sent = rec.commands.size();
  // The handset still gets its MUTE ON line although nothing goes to baresip.
  b.OnCommand("set mute on", now);
  EXPECT_EQ(rec.commands.size(), sent) << "a toggle must not be sent for a state already held";
  b.OnCommand("set mute off", now);
  EXPECT_EQ(rec.commands.back(), "mute");
  b.OnCommand("set call 1 join_conference 2", now);
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS ONHOLD", "CALL 1 STATUS LOCALHOLD", "ERROR 41 Action failed",
                       "CALL 1 STATUS INPROGRESS", "CALL 1 DTMF 5", "MUTE ON", "MUTE ON", "MUTE OFF",
                       "ERROR 41 Action failed"}));
}

// The bridge is built by hand for version 4, with no contacts answered. So no state lines appear,
// the partner's name can come only from peerdisplayname, and the lines can be compared as a whole
// at the end. CALL_HOLD is the far side's hold and shows as REMOTEHOLD; CALL_RESUME brings back
// INPROGRESS.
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

// The running call is ended before the offline lines go out, so the handset does not keep a call
// that baresip no longer has.
TEST_F(BridgeTest, BaresipGoneEndsTheCallsAndGoesOffline) {
  Online();
  Event("CALL_INCOMING", "x1", "incoming", "sip:alice@example.org");
  b.OnCommand("set call 1 status inprogress", now);
  Event("CALL_ESTABLISHED", "x1", "incoming", "sip:alice@example.org");
  Take();
  b.OnDisconnected("closed by baresip", now);
  b.OnCommand("get connstatus", now);
  // Not an error reply: the call still takes number 2, shows ROUTING and then fails.
  b.OnCommand("call alice", now);  // nothing to place it with
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS FAILED", "SIPSTATE NOBARESIP 4444", "CONNSTATUS OFFLINE", "USERSTATUS OFFLINE",
                       "CONNSTATUS OFFLINE",
                       "CALL 2 STATUS ROUTING", "CALL 2 STATUS FAILED"}));
  // Back: online again once the contacts are in.
  Online();
  b.OnCommand("get connstatus", now);
  EXPECT_EQ(Take(), L{"CONNSTATUS ONLINE"});
}

// Three ways a stream breaks: a length too large to accept, refused before any body arrives; JSON
// cut short; and valid JSON that is not an object. Each must make OnBytes return false and leave a
// trace.
TEST_F(BridgeTest, BrokenStreamsAreReportedAndDropped) {
  Online();
  for (const std::string& bad : {std::string("99999999:"), Netstring("{\"event\":"), Netstring("[]")}) {
    // Each bad input gets its own bridge, since a refused stream is given up. It shares the
    // recorder, so the traces are cleared after connecting.
    Bridge fresh(MakeSettings(), &rec);
    fresh.OnConnected(now);
    rec.traces.clear();
    EXPECT_FALSE(fresh.OnBytes(bad.data(), bad.size(), now)) << bad;
    ASSERT_FALSE(rec.traces.empty());
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(rec.traces.back().rfind("BARESIP-BROKEN: ", 0), 0u) << rec.traces.back();
  }
  // Bytes of a connection already given up are not read.
  b.OnDisconnected("broken stream", now);
  Take();
  // Feed still expects OnBytes to return true here: bytes after the connection is gone are ignored
  // without being reported as a broken stream.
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
  // Both contacts change sides, so both get a line. Bee is listed without the transport parameter
  // this time and must still be the same contact, or lines about added and removed contacts would
  // show up too.
  Answer(true, "   Offline Alice <sip:alice@example.org>\n   Online Bee <sip:b@127.0.0.1:5074>\n");
  EXPECT_EQ(Take(), (L{"USER alice ONLINESTATUS OFFLINE", "USER b@127.0.0.1:5074 ONLINESTATUS ONLINE"}));
  b.OnTick(now + 100);
  EXPECT_EQ(rec.commands.size(), sent) << "not before the poll interval";
}

// The list is Alice, then Bee. The letter that finds nothing gives no line, while a step at the
// end of the list repeats the line of the contact already selected. That makes five focus lines
// for four letters and two steps.
TEST_F(BridgeTest, SearchByTypingAndByButtons) {
  Online();
  b.OnCommand("open contacts", now);
  EXPECT_EQ(rec.shown, 1);
  EXPECT_EQ(Take(), L{"OPEN CONTACTS"});
  // The gaps decide what is searched: "e" comes 300 ms after "b" and extends it, "a" comes 1700 ms
  // later and starts afresh, and "z" 100 ms after that makes "az".
  b.OnTyped('b', now);
  b.OnTyped('e', now + 300);  // "be": still Bee
  b.OnTyped('a', now + 2000);  // a pause: a new search, "a"
  b.OnTyped('z', now + 2100);  // "az": no contact, the selection stays
  b.OnStep(+1);
  b.OnStep(+1);  // the end of the list
  EXPECT_EQ(Take(), (L{"CONTACTS FOCUSED b@127.0.0.1:5074", "CONTACTS FOCUSED b@127.0.0.1:5074",
                       "CONTACTS FOCUSED alice", "CONTACTS FOCUSED b@127.0.0.1:5074",
                       "CONTACTS FOCUSED b@127.0.0.1:5074"}));
  // A letter button searches as typing does, but its focus line comes after the release has been
  // echoed. NO gives its two echoes and moves nothing.
  b.OnCommand("BTN_PRESSED A", now);
  b.OnCommand("BTN_RELEASED A", now);
  b.OnCommand("BTN_PRESSED NO", now);
  b.OnCommand("BTN_RELEASED NO", now);
  b.OnCommand("focus", now);
  EXPECT_EQ(Take(), (L{"BTN_PRESSED A", "BTN_RELEASED A", "CONTACTS FOCUSED alice", "BTN_PRESSED NO",
                       "BTN_RELEASED NO", "FOCUS"}));
  // Counts over the whole test: one for open contacts, and just one more for the button and focus
  // commands together.
  EXPECT_EQ(rec.shown, 2);
}

// Settings without a counterpart at baresip are echoed as if they had worked, so the handset
// carries on, but they must not cause a command.
TEST_F(BridgeTest, DevicesFromTheTableAndWhatHasNoMapping) {
  Online();
  b.OnCommand("set audio_in USB Audio Device", now);
  EXPECT_EQ(rec.commands.back(), "ausrc alsa,plughw:1");
  // Taken after the ausrc command, so the later comparison covers all the commands that follow.
  std::size_t sent = rec.commands.size();
  b.OnCommand("set audio_out Speakers", now);  // not in the table
  // The name is in the table, but under audio_in, so it must not be used for the ringer.
  b.OnCommand("set ringer USB Audio Device", now);
  b.OnCommand("set ringtone 1 C:\\ring.wav", now);
  b.OnCommand("message alice hello", now);
  b.OnCommand("get skypeversion", now);
  // A request for version 8 is answered with 5, the version the bridge speaks.
  b.OnCommand("protocol 8", now);
  b.OnCommand("fly away", now);
  EXPECT_EQ(rec.commands.size(), sent);
  EXPECT_EQ(Take(), (L{"AUDIO_IN USB Audio Device", "AUDIO_OUT Speakers", "RINGER USB Audio Device",
                       "RINGTONE 1 C:\\ring.wav", "MESSAGE 1 STATUS FAILED", "SKYPEVERSION 3.8.0.0-sipbridge",
                       "PROTOCOL 5", "ERROR 2 Unknown command"}));
}

// No call exists yet, so each number gets ERROR 11. The closing event for an id the bridge does
// not know adds no line of its own.
TEST_F(BridgeTest, CallIdsThatAreNotOurs) {
  Online();
  b.OnCommand("get call 7 status", now);
  b.OnCommand("get call 01 status", now);
  b.OnCommand("set call 1 status finished", now);
  Event("CALL_CLOSED", "unknown", "incoming", "sip:x@example.org");
  EXPECT_EQ(Take(), (L{"ERROR 11 Invalid call id", "ERROR 11 Invalid call id", "ERROR 11 Invalid call id"}));
}

// ------------------------------------------------------------- two calls

// Two calls at baresip: x1 answered first, then x2 answered while x1 talks
// (baresip holds x1 as it answers x2). Every call command must reach the
// call it names, whichever baresip takes as its current one.
class TwoCallsTest : public BridgeTest, public ::testing::WithParamInterface<int> {
 protected:
  // This runs before the WithParamInterface base is built. It works because GetParam is static and
  // gtest sets the parameter before it creates the test object.
  TwoCallsTest() : BridgeTest(GetParam()) {}
  bool v4() const { return GetParam() >= 4; }
  void TwoTalking() {
    Online();
    Event("CALL_INCOMING", "x1", "incoming", "sip:alice@example.org");
    b.OnCommand("set call 1 status inprogress", now);
    // The callfind makes x1 baresip's current call, and accept then acts on that one. Both go in
    // one write, in this order.
    EXPECT_EQ(rec.writes.back(), (L{"callfind x1", "accept"}));
    Answer(true);
    Event("CALL_ESTABLISHED", "x1", "incoming", "sip:alice@example.org");
    Event("CALL_INCOMING", "x2", "incoming", "sip:b@127.0.0.1:5074");
    b.OnCommand("set call 2 status inprogress", now);
    EXPECT_EQ(rec.writes.back(), (L{"callfind x2", "accept"}));
    Answer(true);
    Event("CALL_ESTABLISHED", "x2", "incoming", "sip:b@127.0.0.1:5074");
    // No hold event is fed for x1. The bridge works out itself that answering call 2 holds call 1,
    // and reports the hold before call 2 is in progress.
    EXPECT_EQ(Take(), (L{"CALL 1 STATUS RINGING", "CALL 1 STATUS INPROGRESS", "CALL 2 STATUS RINGING",
                         "CALL 1 STATUS ONHOLD", "CALL 1 STATUS LOCALHOLD", "CALL 2 STATUS INPROGRESS"}));
  }
};

// The steps build on each other, starting with call 1 held and call 2 talking. Call 2 is held
// before call 1 resumes, and call 1 before call 2 resumes, so reordering them changes the expected
// lines.
TEST_P(TwoCallsTest, EachCommandReachesTheCallItNames) {
  TwoTalking();
  struct Step {
    const char* command;
    L write;        // the commands of the one write it gives
    L lines;        // what Tavelink gets once baresip has said yes
  } steps[] = {
      {"set call 2 status onhold", {"callfind x2", "hold"}, {"CALL 2 STATUS ONHOLD", "CALL 2 STATUS LOCALHOLD"}},
      {"set call 1 status inprogress", {"callfind x1", "resume"}, {"CALL 1 STATUS INPROGRESS"}},
      {"set call 1 dtmf 4", {"callfind x1", "sndcode 4"}, {"CALL 1 DTMF 4"}},
      {"set call 1 status onhold", {"callfind x1", "hold"}, {"CALL 1 STATUS ONHOLD", "CALL 1 STATUS LOCALHOLD"}},
      {"set call 2 status inprogress", {"callfind x2", "resume"}, {"CALL 2 STATUS INPROGRESS"}},
      {"set call 2 dtmf #", {"callfind x2", "sndcode #"}, {"CALL 2 DTMF #"}},
      {"set call 1 status finished", {"callfind x1", v4() ? "hangup x1" : "hangup"}, {}},
  };
  for (const auto& step : steps) {
    std::size_t writes = rec.writes.size();
    b.OnCommand(step.command, now);
    ASSERT_EQ(rec.writes.size(), writes + 1) << step.command;
    EXPECT_EQ(rec.writes.back(), step.write) << step.command;
    // Answered in the order sent: first the callfind, one back, then the command itself.
    Answer(true, "setting current call", 1);
    Answer(true);
    // The hangup step expects no line even after baresip's yes. FINISHED waits for the CALL_CLOSED
    // event below.
    EXPECT_EQ(Take(), step.lines) << step.command;
  }
  Event("CALL_CLOSED", "x1", "incoming", "sip:alice@example.org", "Connection reset by user");
  b.OnCommand("search activecalls", now);
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS FINISHED", "CALLS 2"})) << "the second caller stays";
  b.OnCommand("set call 2 status finished", now);
  // The callfind is sent even with a single call left.
  EXPECT_EQ(rec.writes.back(), (L{"callfind x2", v4() ? "hangup x2" : "hangup"}));
}

TEST_P(TwoCallsTest, MuteReachesEachCallOnce) {
  TwoTalking();
  // Version 1 has one word that toggles, so on and off look alike there; version 4 names the state
  // it wants.
  std::string on = v4() ? "mute yes" : "mute", off = v4() ? "mute no" : "mute";
  b.OnCommand("set mute on", now);
  // The total also shows that the bridge sent no hold of its own when call 2 was answered.
  ASSERT_EQ(rec.writes.size(), 5u);  // the contacts, two accepts, two mutes
  EXPECT_EQ(rec.writes[3], (L{"callfind x1", on}));
  EXPECT_EQ(rec.writes[4], (L{"callfind x2", on}));
  // The last four tokens are callfind x1, mute, callfind x2, mute, so 2 back is the mute of x1 and
  // the newest is that of x2.
  Answer(true, v4() ? "" : "\ncall muted\n", 2);
  Answer(true, v4() ? "" : "\ncall muted\n");
  b.OnCommand("set mute on", now);
  EXPECT_EQ(rec.writes.size(), 5u) << "both calls are muted already";
  b.OnCommand("set mute off", now);
  ASSERT_EQ(rec.writes.size(), 7u);
  EXPECT_EQ(rec.writes[5], (L{"callfind x1", off}));
  EXPECT_EQ(rec.writes[6], (L{"callfind x2", off}));
  EXPECT_EQ(Take(), (L{"MUTE ON", "MUTE ON", "MUTE OFF"}));
}

// Runs each TEST_P above once for version 1 and once for version 4, with v1 or v4 at the end of
// the test name. gtest wants such suffixes unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Baresip, TwoCallsTest, ::testing::Values(1, 4),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

// ------------------------------------------------------------------ mute

TEST_F(BridgeTest, MuteGoesWithTheLastCall) {
  Online();
  Event("CALL_INCOMING", "x1", "incoming", "sip:alice@example.org");
  Event("CALL_ESTABLISHED", "x1", "incoming", "sip:alice@example.org");
  // Left unanswered on purpose or not, the request already counts: the bridge treats the
  // microphone as muted when x2 is answered.
  b.OnCommand("set mute on", now);
  Event("CALL_INCOMING", "x2", "incoming", "sip:b@127.0.0.1:5074");
  // The handset sent no command to answer x2, and unlike in TwoTalking no hold lines are expected
  // for call 1.
  Event("CALL_ESTABLISHED", "x2", "incoming", "sip:b@127.0.0.1:5074");
  EXPECT_EQ(rec.writes.back(), (L{"callfind x2", "mute"})) << "a call answered while muted is muted";
  Event("CALL_CLOSED", "x1", "incoming", "sip:alice@example.org", "Connection reset by peer");
  b.OnCommand("get mute", now);
  // The end of the last call sends MUTE OFF unasked, and the get after it repeats the line. With
  // x1 gone but x2 still up, the mute had stayed on.
  Event("CALL_CLOSED", "x2", "incoming", "sip:b@127.0.0.1:5074", "Connection reset by peer");
  b.OnCommand("get mute", now);
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS RINGING", "CALL 1 STATUS INPROGRESS", "MUTE ON", "CALL 2 STATUS RINGING",
                       "CALL 2 STATUS INPROGRESS", "CALL 1 STATUS FINISHED", "MUTE ON", "CALL 2 STATUS FINISHED",
                       "MUTE OFF", "MUTE OFF"}));
  // The next call talks with the microphone open, as the handset shows.
  std::size_t writes = rec.writes.size();
  Event("CALL_INCOMING", "x3", "incoming", "sip:alice@example.org");
  Event("CALL_ESTABLISHED", "x3", "incoming", "sip:alice@example.org");
  EXPECT_EQ(rec.writes.size(), writes) << "no mute for the next call";
}

// MUTE OFF has its place between the failed call and the offline lines. Without it the handset
// would go on showing a mute that belongs to no call.
TEST_F(BridgeTest, MuteGoesWhenBaresipTakesTheCallsAlong) {
  Online();
  Event("CALL_INCOMING", "x1", "incoming", "sip:alice@example.org");
  Event("CALL_ESTABLISHED", "x1", "incoming", "sip:alice@example.org");
  b.OnCommand("set mute on", now);
  Take();
  b.OnDisconnected("closed by baresip", now);
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS FAILED", "MUTE OFF", "SIPSTATE NOBARESIP 4444", "CONNSTATUS OFFLINE",
                       "USERSTATUS OFFLINE"}));
}

TEST_F(BridgeTest, MuteAskedBeforeTheCallIsAnsweredIsAppliedOnAnswer) {
  for (bool incoming : {true, false}) {
    SCOPED_TRACE(incoming ? "incoming" : "outgoing");
    Online();
    std::string id = incoming ? "in" : "out";
    if (incoming) Event("CALL_INCOMING", id, "incoming", "sip:alice@example.org");
    else b.OnCommand("call alice", now), Answer(true), Event("CALL_RINGING", id, "outgoing", "sip:alice@example.org");
    std::size_t writes = rec.writes.size();
    b.OnCommand("set mute on", now);
    EXPECT_EQ(rec.writes.size(), writes) << "nothing to mute while it rings";
    Event("CALL_ESTABLISHED", id, incoming ? "incoming" : "outgoing", "sip:alice@example.org");
    ASSERT_EQ(rec.writes.size(), writes + 1);
    EXPECT_EQ(rec.writes.back(), (L{"callfind " + id, "mute"}));
    // Ends the call and clears the mute, so the second round starts with the microphone open.
    b.OnDisconnected("next case", now);
  }
}

// 1.0's mute toggles; its answer (or a refusal) tells the call's state,
// and the handset is told when that is not the state it shows.
TEST_F(BridgeTest, TheAnswerToMuteIsTheTruth) {
  struct Case {
    bool ok;
    const char* data;
    L lines;         // after "MUTE ON"
    bool sentAgain;  // a second "set mute on" toggles again
  } cases[] = {
      {true, "\ncall muted\n", {}, false},
      {true, "\ncall un-muted\n", {"MUTE OFF"}, true},
      {false, "command not found", {"MUTE OFF"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    Online();
    // The number of writes has grown since the last case, which makes the id a new one.
    std::string id = "x" + std::to_string(rec.writes.size());  // baresip's ids are new for each call
    Event("CALL_INCOMING", id, "incoming", "sip:alice@example.org");
    Event("CALL_ESTABLISHED", id, "incoming", "sip:alice@example.org");
    Take();
    b.OnCommand("set mute on", now);
    EXPECT_EQ(rec.writes.back(), (L{"callfind " + id, "mute"}));
    // Answers the mute, not the callfind before it. MUTE ON has already gone to the handset, so a
    // different outcome needs a correcting line.
    Answer(c.ok, c.data);
    L want = {"MUTE ON"};
    want.insert(want.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(Take(), want);
    std::size_t writes = rec.writes.size();
    b.OnCommand("set mute on", now);
    // If baresip reports un-muted, the bridge must remember the call as open, and asking again
    // gives one more write. If it confirmed muted, another toggle would open the microphone, so
    // nothing is sent.
    EXPECT_EQ(rec.writes.size(), writes + (c.sentAgain ? 1 : 0));
    b.OnDisconnected("next case", now);
  }
}

TEST_F(BridgeTest, MuteAnswersOverlappingKeepTheLastAsked) {
  Online();
  Event("CALL_INCOMING", "x1", "incoming", "sip:alice@example.org");
  Event("CALL_ESTABLISHED", "x1", "incoming", "sip:alice@example.org");
  Take();
  b.OnCommand("set mute on", now);
  b.OnCommand("set mute off", now);
  // Two back skips the second mute and its callfind. This answer says muted although off has been
  // asked for since, and it must not bring a MUTE ON line.
  Answer(true, "\ncall muted\n", 2);  // the first toggle's answer
  Answer(true, "\ncall un-muted\n");
  b.OnCommand("get mute", now);
  EXPECT_EQ(Take(), (L{"MUTE ON", "MUTE OFF", "MUTE OFF"}));
}

// -------------------------------------------------------- the call's life

TEST_F(BridgeTest, FirstEventsOfOutgoingCalls) {
  // The first event seen for an outgoing id may be its end, ringing or progress. If the handset
  // has a call waiting for its id, the event belongs to that one; otherwise ringing opens a new
  // call and an end is ignored.
  struct Case {
    bool placedHere;  // the handset placed a call baresip has not named yet
    const char* type;
    L lines;
    const char* active;  // the answer to SEARCH ACTIVECALLS afterwards
  } cases[] = {
      {false, "CALL_CLOSED", {}, "CALLS "},  // an unknown call's end shows nothing
      {true,
       "CALL_CLOSED",
       {"CALL 1 STATUS ROUTING", "SIPCALL 1 REASON NOTFOUND 404", "CALL 1 STATUS FAILED"},
       "CALLS "},
      {false, "CALL_RINGING", {"CALL 1 STATUS ROUTING", "CALL 1 STATUS RINGING"}, "CALLS 1"},  // placed at baresip
      {true, "CALL_PROGRESS", {"CALL 1 STATUS ROUTING", "CALL 1 STATUS RINGING"}, "CALLS 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.placedHere ? " placed here" : ""));
    // A recorder and bridge of its own for each case, so that the expected call number is 1
    // throughout.
    Recorder r;
    Bridge fresh(MakeSettings(), &r);
    fresh.OnConnected(now);
    // The dial is left unanswered, so the event arrives before baresip's response and must still
    // find the placed call.
    if (c.placedHere) fresh.OnCommand("call alice", now);
    nlohmann::json j = {{"event", true}, {"class", "call"}, {"type", c.type}, {"id", "o1"},
                        {"direction", "outgoing"}, {"peeruri", "sip:alice@example.org"}, {"param", "404 Not Found"}};
    std::string f = Netstring(j.dump());
    ASSERT_TRUE(fresh.OnBytes(f.data(), f.size(), now));
    // Compared before the search below adds its own line, which the next check then reads as the
    // last one.
    EXPECT_EQ(r.lines, c.lines);
    fresh.OnCommand("search activecalls", now);
    EXPECT_EQ(r.lines.back(), c.active);
  }
}

// Ringing and progress mean the same to the handset: whichever comes first gives the RINGING line
// and later ones add nothing.
TEST_F(BridgeTest, RingingIsSentOnceWhateverTheOrder) {
  const std::vector<L> orders = {{"CALL_RINGING", "CALL_PROGRESS"},
                                 {"CALL_PROGRESS", "CALL_RINGING"},
                                 {"CALL_PROGRESS", "CALL_PROGRESS", "CALL_RINGING"}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order[0] + ", " + order[1]);
    Online();
    b.OnCommand("call alice", now);
    Answer(true);
    std::string id = "r" + std::to_string(rec.writes.size());  // a new call each case
    for (const auto& type : order) Event(type, id, "outgoing", "sip:alice@example.org");
    L lines = Take();
    ASSERT_EQ(lines.size(), 2u) << lines.back();
    // Call numbers go on rising from case to case, so only the status is compared. ROUTING and
    // RINGING both have 7 letters.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 7), "ROUTING");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 7), "RINGING");
    b.OnDisconnected("next case", now);
  }
  // An incoming call rings already: progress events add nothing.
  Online();
  Event("CALL_INCOMING", "in", "incoming", "sip:alice@example.org");
  Event("CALL_PROGRESS", "in", "incoming", "sip:alice@example.org");
  Event("CALL_RINGING", "in", "incoming", "sip:alice@example.org");
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(BridgeTest, RefusedDialEndsTheCall) {
  Online();
  b.OnCommand("call alice", now);
  EXPECT_EQ(rec.commands.back(), "dial sip:alice@example.org");
  // No call event follows a refused dial, so this answer alone has to end the call. If it did not,
  // the call would stay active for good.
  Answer(false, "ua_connect failed");
  b.OnCommand("search activecalls", now);
  b.OnCommand("set call 1 status finished", now);
  b.OnCommand("get call 1 status", now);
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS ROUTING", "CALL 1 STATUS FAILED", "CALLS ", "ERROR 11 Invalid call id",
                       "CALL 1 STATUS FAILED"}));
}

// Established at 1000 and asked at 4900, the call has lasted 3900 ms, shown as 3. Closed at 8300
// it lasted 7300 ms, shown as 7, and a minute later it is still 7.
TEST_F(BridgeTest, DurationOfLiveAndEndedCalls) {
  Online();
  Event("CALL_INCOMING", "t", "incoming", "sip:alice@example.org");
  Event("CALL_ESTABLISHED", "t", "incoming", "sip:alice@example.org");
  now += 3900;
  b.OnCommand("get call 1 duration", now);
  now += 3400;
  Event("CALL_CLOSED", "t", "incoming", "sip:alice@example.org", "Connection reset by peer");
  now += 60000;
  b.OnCommand("get call 1 duration", now);  // the talk, not the time since
  Event("CALL_INCOMING", "u", "incoming", "sip:alice@example.org");
  // Five seconds of ringing do not count as talk, so the duration stays 0.
  now += 5000;
  Event("CALL_CLOSED", "u", "incoming", "sip:alice@example.org", "Connection reset by peer");
  b.OnCommand("get call 2 duration", now);  // never answered
  L lines = Take();
  L durations;
  for (const auto& l : lines)
    if (l.find("DURATION") != std::string::npos) durations.push_back(l);
  EXPECT_EQ(durations, (L{"CALL 1 DURATION 3", "CALL 1 DURATION 7", "CALL 2 DURATION 0"}));
}

// An ended call keeps its number for questions about it, but commands that would act on it get
// ERROR 11, whatever the command.
TEST_F(BridgeTest, CommandsToAnEndedCallAreRefused) {
  Online();
  Event("CALL_INCOMING", "e", "incoming", "sip:alice@example.org");
  Event("CALL_ESTABLISHED", "e", "incoming", "sip:alice@example.org");
  Event("CALL_CLOSED", "e", "incoming", "sip:alice@example.org", "Connection reset by peer");
  Take();
  std::size_t writes = rec.writes.size();
  for (const char* command : {"set call 1 status finished", "set call 1 status onhold",
                              "set call 1 status inprogress", "set call 1 dtmf 1"}) {
    b.OnCommand(command, now);
    EXPECT_EQ(Take(), L{"ERROR 11 Invalid call id"}) << command;
  }
  // With no live call the mute is still acknowledged to the handset, but nothing is written to
  // baresip.
  b.OnCommand("set mute on", now);
  EXPECT_EQ(rec.writes.size(), writes) << "nothing reaches baresip for an ended call";
  b.OnCommand("get call 1 status", now);
  EXPECT_EQ(Take(), (L{"MUTE ON", "CALL 1 STATUS FINISHED"}));
}

TEST_F(BridgeTest, NullFieldsAreEmpty) {
  Online();
  // Written as raw JSON because Event can only send strings. A null display name must fall back to
  // the contact's name, Alice, instead of failing the parse.
  Feed(R"({"event":true,"class":"call","type":"CALL_INCOMING","accountaor":null,"direction":"incoming",)"
       R"("peeruri":"sip:alice@example.org","peerdisplayname":null,"id":"n1","param":null})");
  b.OnCommand("get call 1 partner_dispname", now);
  b.OnCommand("set call 1 status finished", now);
  // A null data field in a response has to be accepted as well, or Feed's check on OnBytes fails.
  Feed(R"({"response":true,"ok":true,"data":null,"token":")" + rec.tokens.back() + R"("})");
  Feed(R"({"event":true,"class":"call","type":"CALL_CLOSED","direction":"incoming",)"
       R"("peeruri":"sip:alice@example.org","id":"n1","param":null})");
  EXPECT_EQ(Take(), (L{"CALL 1 STATUS RINGING", "CALL 1 PARTNER_DISPNAME Alice", "CALL 1 STATUS REFUSED"}));
}

// -------------------------------------------------------------- contacts

TEST_F(BridgeTest, PollIsDueAtItsTimeExactly) {
  Online();  // asked at 1000, every 2000 ms
  std::size_t sent = rec.commands.size();
  // One millisecond short of the interval must not poll; the tick at exactly 2000 ms must.
  b.OnTick(now + 1999);
  EXPECT_EQ(rec.commands.size(), sent);
  b.OnTick(now + 2000);
  EXPECT_EQ(rec.commands.size(), sent + 1);
  EXPECT_EQ(rec.commands.back(), "contacts");
}

TEST_F(BridgeTest, ContactsAddedOrTakenOutLaterAreAnnounced) {
  Online();
  b.OnTick(now + 2000);
  // Against the first list, Carol is new and Bee is gone. Carol is announced with buddy status 3
  // and her presence, Bee with 1.
  Answer(true, "  Online Alice <sip:alice@example.org>\n  Away Carol <sip:carol@example.org>\n");
  b.OnCommand("search friends", now);
  b.OnCommand("get user carol buddystatus", now);
  // The announcement of Bee's removal says 1, but a question afterwards gets 0, since Bee is no
  // longer a contact.
  b.OnCommand("get user b@127.0.0.1:5074 buddystatus", now);
  EXPECT_EQ(Take(), (L{"USER carol BUDDYSTATUS 3", "USER carol ONLINESTATUS AWAY", "USER b@127.0.0.1:5074 BUDDYSTATUS 1",
                       "USERS alice, carol", "USER carol BUDDYSTATUS 3", "USER b@127.0.0.1:5074 BUDDYSTATUS 0"}));
  // The same list again: nothing new.
  b.OnTick(now + 4000);
  // Asked 2000 ms after the previous poll, so it is due. A list without changes must stay silent.
  Answer(true, "  Online Alice <sip:alice@example.org>\n  Away Carol <sip:carol@example.org>\n");
  EXPECT_TRUE(Take().empty());
}

// The selection is an index, but it has to stay with the contact when the list is reordered or
// grows. Indexes follow the order of the listing: Bee moves to 0 when listed first, to 2 behind Al
// and Alice, and a vanished contact leaves -1.
TEST_F(BridgeTest, SelectionFollowsItsContactAcrossARefresh) {
  struct Case {
    const char* listing;
    int selected;  // where Bee is now, -1 when gone
  } cases[] = {
      {"  Online Bee <sip:b@127.0.0.1:5074;transport=tcp>\n  Online Alice <sip:alice@example.org>\n", 0},
      {"  Online Al <sip:al@example.org>\n  Online Alice <sip:alice@example.org>\n"
       "  Online Bee <sip:b@127.0.0.1:5074;transport=tcp>\n", 2},
      {"  Online Alice <sip:alice@example.org>\n", -1},
  };
  // Online connects at 1000 in each case, while t goes up by 2000 a case. The ticks come at 5000,
  // 7000 and 9000, so a poll is due each time.
  std::uint64_t t = now;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    Online();
    // Two steps reach Bee, the last of two contacts, from no selection as well as from Alice.
    b.OnStep(+1);
    b.OnStep(+1);
    ASSERT_EQ(b.selected(), 1);  // Bee
    t += 2000;
    b.OnTick(t + 2000);
    Answer(true, c.listing);
    EXPECT_EQ(b.selected(), c.selected);
    b.OnDisconnected("next case", t);
  }
}

TEST_F(BridgeTest, UpAndDownStopAtTheEnds) {
  Online();
  // Three presses on two contacts go one past the end, and the selection must stop at 1 without
  // wrapping. Going up, it must stop at 0.
  for (int i = 0; i < 3; ++i) b.OnCommand("BTN_PRESSED DOWN", now);
  b.OnCommand("BTN_RELEASED DOWN", now);
  EXPECT_EQ(b.selected(), 1);
  for (int i = 0; i < 3; ++i) b.OnCommand("BTN_PRESSED UP", now);
  b.OnCommand("BTN_RELEASED UP", now);
  EXPECT_EQ(b.selected(), 0);
  L lines = Take();
  // Three press echoes and the release echo take places 0 to 3, so the focus line, which follows
  // the release, is at 4.
  EXPECT_EQ(lines[4], "CONTACTS FOCUSED b@127.0.0.1:5074");
  EXPECT_EQ(lines.back(), "CONTACTS FOCUSED alice");
}

// A call baresip closed a moment before its command reached it: the trace
// says so (the command after the callfind went to baresip's current call).
TEST_F(BridgeTest, CallNotFoundAtBaresipIsTraced) {
  // The ok flag is not enough: version 1.0 says yes and puts "call not found" in the text, so the
  // bridge has to look at both.
  struct Case {
    bool ok;
    const char* data;
    bool traced;
  } cases[] = {
      {true, "setting current call: x1\n", false},
      {true, "call not found (id=x1)\n", true},  // 1.0
      {false, "call not found", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    Online();
    std::string id = "f" + std::to_string(rec.writes.size());
    Event("CALL_INCOMING", id, "incoming", "sip:alice@example.org");
    // The same bridge serves all cases and goes on counting, so the number of the newest call is
    // read from it.
    b.OnCommand("set call " + std::to_string(b.calls().back().number) + " status finished", now);
    ASSERT_EQ(rec.writes.back().front(), "callfind " + id);
    // Clears what the setup traced, so a match can come only from the answer below.
    rec.traces.clear();
    // One back is the callfind, the answer this test is about. The hangup after it stays
    // unanswered.
    Answer(c.ok, c.data, 1);
    bool traced = std::any_of(rec.traces.begin(), rec.traces.end(), [](const std::string& t) {
      return t.find("not found at baresip") != std::string::npos;
    });
    EXPECT_EQ(traced, c.traced);
    b.OnDisconnected("next case", now);
  }
}

}  // namespace
}  // namespace bridge
