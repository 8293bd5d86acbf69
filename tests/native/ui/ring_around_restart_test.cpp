// A call that rings around a restart (a UI reset, a log-in, Skype's own
// restart) shows on the handset and is answered from it, and the contact
// loading always finishes: before, a ring taken just after a UI reset held
// the loading back with its partner query for good. The whole core with the
// scripted Skype peer, in virtual time.
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

enum class Restart {
  KeyWhileConnectionOffline,  // Skype's network connection went, a key is pressed
  KeyWhileUserOffline,        // the user's status went offline, a key is pressed
  LogInSeenByThePoll,         // the once-a-second status poll sees the log-in
  SkypeRestart,               // API available (0x8001), then the attach answer
};

const char* Name(Restart r) {
  switch (r) {
    case Restart::KeyWhileConnectionOffline: return "key, connection offline";
    case Restart::KeyWhileUserOffline: return "key, user offline";
    case Restart::LogInSeenByThePoll: return "log-in seen by the poll";
    case Restart::SkypeRestart: return "Skype restart";
  }
  return "?";
}

// One run: three contacts loaded, the restart, a call ringing `ringMs` after
// it (before it when negative), Skype online again a second after the
// restart. What the handset must show 12 s later: the call, with the caller's
// name; the send key answers it; the contact list is loaded.
class RestartRun : public UiTest {
 public:
  void TestBody() override {}

  std::string Run(Restart kind, int ringMs) {
    Contacts({"ann", "ben", "cat"});
    StartToIdle();
    const bool connection = kind == Restart::KeyWhileConnectionOffline;
    if (kind != Restart::SkypeRestart) {
      if (connection) {
        skype.connStatus = "OFFLINE";
        skype.Say("CONNSTATUS OFFLINE");
      } else {
        skype.userStatus = "OFFLINE";
        skype.Say("USERSTATUS OFFLINE");
      }
      RunFor(1500);
    }
    if (ringMs < 0) {
      skype.Ring("202", "dan", "Dan D");
      RunFor(-ringMs);
    }
    Sent();
    switch (kind) {
      case Restart::KeyWhileConnectionOffline:
      case Restart::KeyWhileUserOffline:
        Key(RK_1);
        break;
      case Restart::LogInSeenByThePoll:
        skype.userStatus = "ONLINE";
        if (!RunUntil([] { return Model.UserStatus == STATUS_ONLINE; }, 3000)) return "no log-in";
        break;
      case Restart::SkypeRestart: {
        StateGuard g(StateLock);
        HandleAttachAnswer(0x5C0, ATTACH_API_AVAILABLE, nullptr);
      }
        Pass();
        {
          StateGuard g(StateLock);
          HandleAttachAnswer(0x5C0, ATTACH_SUCCESS, nullptr);
        }
        break;
    }
    const std::int64_t t0 = p.clock.epochMs;
    bool rang = ringMs < 0, online = kind == Restart::LogInSeenByThePoll || kind == Restart::SkypeRestart;
    while (p.clock.epochMs < t0 + 12000) {
      if (!rang && p.clock.epochMs >= t0 + ringMs) {
        skype.Ring("202", "dan", "Dan D");
        rang = true;
      }
      if (!online && p.clock.epochMs >= t0 + 1000) {
        (connection ? skype.connStatus : skype.userStatus) = "ONLINE";
        online = true;
      }
      Pass();
    }
    const auto sent = Sent();
    const auto partnerQueries = std::count(sent.begin(), sent.end(), std::string("get call 202 partner_handle"));
    std::string fault;
    if (Model.ContactsReady != 1 || Model.StatusStepDue) fault += " list not loaded;";
    if (Ui.UiState != UI_INCOMING || Model.CallCount != 1) fault += " call not shown;";
    if (U8(Model.CallPartnerName[0]) != "Dan D") fault += " no caller's name;";
    if (partnerQueries > 3) fault += " partner asked " + std::to_string(partnerQueries) + " times;";
    Key(RK_SEND);
    RunFor(300);
    if (!Contains(Sent(), "set call 202 status inprogress")) fault += " send does not answer;";
    if (fault.empty()) return "";
    return fault + " (state " + std::to_string(Ui.UiState.load()) + ", calls " + std::to_string(Model.CallCount) +
           ", ready " + std::to_string(Model.ContactsReady) + ", partner due " +
           std::to_string(Model.NewCallInfoDue) + ")";
  }
};

std::string RunOnce(Restart kind, int ringMs) {
  RestartRun run;
  return run.Run(kind, ringMs);
}

TEST(RingAroundRestartTest, NamedRingTimesShowTheCallAndAnswerIt) {
  const struct {
    Restart kind;
    int ringMs;  // after the restart; negative: already ringing at it
  } rows[] = {
      {Restart::KeyWhileConnectionOffline, 0},   {Restart::KeyWhileConnectionOffline, 243},
      {Restart::KeyWhileConnectionOffline, 244}, {Restart::KeyWhileConnectionOffline, 245},
      {Restart::KeyWhileUserOffline, 0},         {Restart::KeyWhileUserOffline, 243},
      {Restart::KeyWhileUserOffline, 245},       {Restart::LogInSeenByThePoll, 0},
      {Restart::LogInSeenByThePoll, 122},        {Restart::LogInSeenByThePoll, 243},
      {Restart::LogInSeenByThePoll, 244},        {Restart::LogInSeenByThePoll, 246},
      {Restart::SkypeRestart, 0},                {Restart::SkypeRestart, 244},
      // Ringing already when the restart comes.
      {Restart::KeyWhileConnectionOffline, -500}, {Restart::KeyWhileUserOffline, -500},
      {Restart::LogInSeenByThePoll, -500},        {Restart::SkypeRestart, -500},
  };
  for (const auto& row : rows)
    EXPECT_EQ(RunOnce(row.kind, row.ringMs), "") << Name(row.kind) << ", ring at " << row.ringMs << " ms";
}

// Every millisecond of the first 300 after each kind of restart, where the
// reload's steps and the partner query cross.
TEST(RingAroundRestartTest, EveryRingTimeInTheFirst300MsShowsTheCall) {
  for (Restart kind : {Restart::KeyWhileConnectionOffline, Restart::KeyWhileUserOffline,
                       Restart::LogInSeenByThePoll, Restart::SkypeRestart}) {
    int failures = 0;
    for (int ms = 0; ms <= 300 && failures < 3; ++ms) {
      std::string fault = RunOnce(kind, ms);
      if (!fault.empty()) ++failures;
      EXPECT_EQ(fault, "") << Name(kind) << ", ring at " << ms << " ms";
    }
  }
}

}  // namespace
}  // namespace tl::test
