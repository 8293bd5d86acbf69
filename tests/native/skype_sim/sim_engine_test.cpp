// The Skype simulator's engine: the letter case of the handle in its answers
// about a contact; the API-available announcements at start and at log-in;
// the active calls and each call's type and duration.
#include "tools/skype_sim/sim_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sim {
namespace {

std::vector<std::string> Lines(Engine& e, const std::string& command) {
  std::vector<Action> actions;
  EXPECT_EQ(e.OnCommand(command, &actions), 1) << command;
  std::vector<std::string> out;
  for (const auto& a : actions) out.push_back(a.text);
  return out;
}

Engine WithContact(Options options = {}) {
  Engine e(options);
  Contact c;
  c.handle = "Amy.k_9";
  c.fullName = "Amy King";
  c.displayName = "Amy";
  c.onlineStatus = "AWAY";
  e.SetContacts({c});
  return e;
}

TEST(SimEngineAnswerCase, GetUserAnswersSpellTheHandleAsAsked) {
  struct Case {
    const char* mode;
    const char* handle;  // in the answers to the four properties
  };
  const Case cases[] = {{"asis", "Amy.k_9"}, {"upper", "AMY.K_9"}, {"lower", "amy.k_9"}, {"swap", "aMY.K_9"}};
  for (const auto& c : cases) {
    // The mode from the command line and from the control channel alike.
    Options options;
    ASSERT_TRUE(ParseAnswerCase(c.mode, &options.answerCase)) << c.mode;
    Engine fromOption = WithContact(options);
    Engine fromControl = WithContact();
    std::vector<Action> actions;
    EXPECT_EQ(fromControl.OnControl(std::string("ANSWERCASE ") + c.mode, &actions), "OK") << c.mode;
    EXPECT_TRUE(actions.empty());
    EXPECT_NE(fromControl.OnControl("STATE", &actions).find(std::string("\"answer_case\":\"") + c.mode + "\""),
              std::string::npos)
        << c.mode;
    for (Engine* e : {&fromOption, &fromControl}) {
      std::string h = c.handle;
      EXPECT_EQ(Lines(*e, "get user Amy.k_9 fullname"), std::vector<std::string>{"USER " + h + " FULLNAME Amy King"})
          << c.mode;
      EXPECT_EQ(Lines(*e, "get user Amy.k_9 displayname"), std::vector<std::string>{"USER " + h + " DISPLAYNAME Amy"})
          << c.mode;
      EXPECT_EQ(Lines(*e, "get user Amy.k_9 onlinestatus"), std::vector<std::string>{"USER " + h + " ONLINESTATUS AWAY"})
          << c.mode;
      EXPECT_EQ(Lines(*e, "get user Amy.k_9 buddystatus"), std::vector<std::string>{"USER " + h + " BUDDYSTATUS 3"})
          << c.mode;
      // Other answers keep the handle as it came.
      EXPECT_EQ(Lines(*e, "get user Amy.k_9 handle"), std::vector<std::string>{"USER Amy.k_9 HANDLE Amy.k_9"})
          << c.mode;
      EXPECT_EQ(Lines(*e, "search friends"), std::vector<std::string>{"USERS Amy.k_9"}) << c.mode;
    }
  }
}

TEST(SimEngineAnswerCase, DefaultIsAsIsAndBadWordsAreRefused) {
  EXPECT_EQ(Options{}.answerCase, Options::AnswerCase::kAsIs);
  Options::AnswerCase mode = Options::AnswerCase::kUpper;
  EXPECT_TRUE(ParseAnswerCase("LOWER", &mode));
  EXPECT_EQ(mode, Options::AnswerCase::kLower);
  EXPECT_FALSE(ParseAnswerCase("title", &mode));
  EXPECT_FALSE(ParseAnswerCase("", &mode));
  EXPECT_EQ(mode, Options::AnswerCase::kLower);

  Engine e = WithContact();
  std::vector<Action> actions;
  EXPECT_EQ(e.OnControl("ANSWERCASE upper", &actions), "OK");
  EXPECT_EQ(e.OnControl("ANSWERCASE sideways", &actions).rfind("ERR ", 0), 0u);
  EXPECT_EQ(e.OnControl("ANSWERCASE", &actions).rfind("ERR ", 0), 0u);
  // A refused word leaves the mode as it was.
  EXPECT_EQ(Lines(e, "get user Amy.k_9 fullname"), std::vector<std::string>{"USER AMY.K_9 FULLNAME Amy King"});
  EXPECT_EQ(e.OnControl("ANSWERCASE asis", &actions), "OK");
  EXPECT_EQ(Lines(e, "get user Amy.k_9 fullname"), std::vector<std::string>{"USER Amy.k_9 FULLNAME Amy King"});
}

std::vector<Action::Kind> Kinds(const std::vector<Action>& actions) {
  std::vector<Action::Kind> out;
  for (const auto& a : actions) out.push_back(a.kind);
  return out;
}

TEST(SimEngineAnnounce, StartAnnouncesTheApi) {
  Engine e{Options{}};
  EXPECT_EQ(Kinds(e.OnStart()), std::vector<Action::Kind>{Action::kAnnounce});
  // An API that went away announces nothing until it is back.
  std::vector<Action> actions;
  EXPECT_EQ(e.OnControl("API_GONE", &actions), "OK");
  EXPECT_TRUE(e.OnStart().empty());
}

TEST(SimEngineAnnounce, LoggingInAnnouncesAfterTheStatusLine) {
  struct Case {
    const char* startStatus;  // --connstatus
    const char* control;
    const char* reply;        // the status line to the client
    bool announced;           // followed by the announcement
  };
  const Case cases[] = {
      {"OFFLINE", "CONNSTATUS ONLINE", "CONNSTATUS ONLINE", true},
      {"LOGGEDOUT", "CONNSTATUS online", "CONNSTATUS ONLINE", true},
      {"CONNECTING", "CONNSTATUS ONLINE", "CONNSTATUS ONLINE", true},
      {"ONLINE", "CONNSTATUS ONLINE", "CONNSTATUS ONLINE", false},  // already logged in
      {"ONLINE", "CONNSTATUS OFFLINE", "CONNSTATUS OFFLINE", false},
      {"OFFLINE", "CONNSTATUS CONNECTING", "CONNSTATUS CONNECTING", false},
      {"OFFLINE", "USERSTATUS ONLINE", "USERSTATUS ONLINE", false},  // the user's status is no log-in
  };
  for (const auto& c : cases) {
    Options options;
    options.connStatus = c.startStatus;
    Engine e(options);
    std::vector<Action> actions;
    EXPECT_EQ(e.OnControl(c.control, &actions), "OK") << c.control;
    std::vector<Action::Kind> want = {Action::kLine};
    if (c.announced) want.push_back(Action::kAnnounce);
    EXPECT_EQ(Kinds(actions), want) << c.startStatus << " then " << c.control;
    ASSERT_FALSE(actions.empty()) << c.control;
    EXPECT_EQ(actions[0].text, c.reply) << c.control;
  }
  // While the API is gone a log-in announces nothing.
  Options offline;
  offline.connStatus = "OFFLINE";
  Engine e(offline);
  std::vector<Action> actions;
  e.OnControl("API_GONE", &actions);
  actions.clear();
  EXPECT_EQ(e.OnControl("CONNSTATUS ONLINE", &actions), "OK");
  EXPECT_EQ(Kinds(actions), std::vector<Action::Kind>{Action::kLine});
}

// Skype's forms: "CALLS 12, 34" (oldest first), "CALLS " when there are
// none; a call's type by its direction and whether the partner is a number;
// its duration in whole seconds from its answer to now, or to its end.
TEST(SimEngineActiveCalls, ListTypeAndDurationAsSkypeAnswers) {
  std::int64_t nowMs = 50000;
  Options options;
  options.clockMs = [&] { return nowMs; };
  options.firstCallId = 12;
  Engine e = WithContact(options);
  std::vector<Action> none;
  EXPECT_EQ(Lines(e, "SEARCH ACTIVECALLS"), std::vector<std::string>{"CALLS "});

  EXPECT_EQ(e.OnControl("INCOMING Amy.k_9", &none), "OK 12");
  Lines(e, "call +4930123");  // 13, to the telephone network
  EXPECT_EQ(e.OnControl("INCOMING 0301234", &none), "OK 14");
  EXPECT_EQ(Lines(e, "search activecalls"), std::vector<std::string>{"CALLS 12, 13, 14"});
  EXPECT_EQ(Lines(e, "get call 12 type"), std::vector<std::string>{"CALL 12 TYPE INCOMING_P2P"});
  EXPECT_EQ(Lines(e, "get call 13 type"), std::vector<std::string>{"CALL 13 TYPE OUTGOING_PSTN"});
  EXPECT_EQ(Lines(e, "GET CALL 14 TYPE"), std::vector<std::string>{"CALL 14 TYPE INCOMING_PSTN"});

  // Not answered yet: 0. Answered, it counts; ended, it stops.
  EXPECT_EQ(Lines(e, "get call 12 duration"), std::vector<std::string>{"CALL 12 DURATION 0"});
  Lines(e, "set call 12 status inprogress");
  nowMs += 61900;
  EXPECT_EQ(Lines(e, "get call 12 duration"), std::vector<std::string>{"CALL 12 DURATION 61"});
  Lines(e, "set call 12 status onhold");  // held: still counting
  nowMs += 1000;
  EXPECT_EQ(Lines(e, "get call 12 duration"), std::vector<std::string>{"CALL 12 DURATION 62"});
  Lines(e, "set call 12 status finished");
  nowMs += 30000;
  EXPECT_EQ(Lines(e, "get call 12 duration"), std::vector<std::string>{"CALL 12 DURATION 62"});
  EXPECT_EQ(Lines(e, "get call 12 status"), std::vector<std::string>{"CALL 12 STATUS FINISHED"});

  // Ended calls leave the list.
  EXPECT_EQ(Lines(e, "search activecalls"), std::vector<std::string>{"CALLS 13, 14"});
  e.OnControl("HANGUP 13", &none);
  e.OnControl("HANGUP 14", &none);
  EXPECT_EQ(Lines(e, "search activecalls"), std::vector<std::string>{"CALLS "});
  EXPECT_EQ(Lines(e, "get call 99 duration"), std::vector<std::string>{"ERROR 11 Invalid call id"});
}

}  // namespace
}  // namespace sim
