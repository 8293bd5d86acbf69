// The questions about a new call's partner against a peer that answers at
// once, late, never, or with a name line that carries no value: asked once,
// again only after a wait without the answer, a bounded number of times.
#include "tests/native/ui/ui_fixture.h"

#include "skype/commands.h"

namespace tl::test {
namespace {

struct Answer {
  const char* what;
  int delayMs;       // after each name question; < 0 never
  const char* line;  // the name line the peer sends
  int maxAsks;       // name questions at most, over ten seconds
  const char* name;  // the partner's name the call shows then
  bool answered;     // NewCallInfoDue is cleared
};

class PartnerQueryTest : public UiTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(PartnerQueryTest, AskedOnceAndAgainOnlyAfterAWait) {
  const Answer& a = GetParam();
  Contacts({"ann"});
  StartToIdle();
  // The peer answers the handle at once and the name as the case says.
  skype.silent = {"get call 71 partner_dispname"};
  std::vector<std::int64_t> dueAt;
  auto wire = p.skype.onSend;
  p.skype.onSend = [&](const std::string& text) {
    if (text == "get call 71 partner_dispname" && a.delayMs >= 0) dueAt.push_back(p.clock.epochMs + a.delayMs);
    wire(text);
  };
  p.clock.onSleep = [&](unsigned ms) {
    while (!dueAt.empty() && dueAt.front() <= p.clock.epochMs) {
      dueAt.erase(dueAt.begin());
      skype.Say(a.line);
    }
    if (ms == 3 || ms == 500) skype.Deliver();
  };
  Sent();
  skype.Ring("71", "ann", "Ann A");
  RunFor(10000);
  const auto sent = Sent();
  const auto names = std::count(sent.begin(), sent.end(), std::string("get call 71 partner_dispname"));
  const auto handles = std::count(sent.begin(), sent.end(), std::string("get call 71 partner_handle"));
  EXPECT_GE(names, 1);
  EXPECT_LE(names, a.maxAsks);
  EXPECT_EQ(handles, names) << "asked in pairs";
  StateGuard g(StateLock);
  EXPECT_EQ(Ui.UiState, UI_INCOMING);
  EXPECT_EQ(U8(Model.CallPartnerHandle[0]), "ann");
  EXPECT_EQ(U8(Model.CallPartnerName[0]), a.name);
  EXPECT_EQ(Model.NewCallInfoDue == 0, a.answered);
}

const Answer kAnswers[] = {
    {"prompt", 0, "CALL 71 PARTNER_DISPNAME Ann A", 1, "Ann A", true},
    {"late 30 ms", 30, "CALL 71 PARTNER_DISPNAME Ann A", 1, "Ann A", true},
    {"late 300 ms", 300, "CALL 71 PARTNER_DISPNAME Ann A", 1, "Ann A", true},
    // Slower than the wait: asked a second time, and the first answer ends it.
    {"late 1500 ms", 1500, "CALL 71 PARTNER_DISPNAME Ann A", 2, "Ann A", true},
    {"silent", -1, "", kPartnerAsks, "", false},
    {"valueless", 0, "CALL 71 PARTNER_DISPNAME", 1, "", true},
    {"empty value", 0, "CALL 71 PARTNER_DISPNAME ", 1, "", true},
};

INSTANTIATE_TEST_SUITE_P(Answers, PartnerQueryTest, ::testing::ValuesIn(kAnswers),
                         [](const ::testing::TestParamInfo<Answer>& info) {
                           std::string name;
                           for (const char* s = info.param.what; *s; ++s)
                             if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
                           return name;
                         });

// A silent peer: after the last question the loop has nothing of the call to
// do, so it waits instead of passing every 3 ms; an answer that comes late
// is still taken.
TEST_F(PartnerQueryTest, ALateAnswerAfterTheLastQuestionIsStillTaken) {
  Contacts({"ann"});
  StartToIdle();
  skype.silent = {"get call 72 partner_dispname"};
  skype.Ring("72", "ann", "Ann A");
  RunFor(8000);
  {
    StateGuard g(StateLock);
    ASSERT_EQ(Model.NewCallInfoDue, 1);
    EXPECT_FALSE(NewCallPartnerQueryDue()) << "no more questions";
  }
  skype.Say("CALL 72 PARTNER_DISPNAME Ann Late");
  RunFor(100);
  StateGuard g(StateLock);
  EXPECT_EQ(U8(Model.CallPartnerName[0]), "Ann Late");
  EXPECT_EQ(Model.NewCallInfoDue, 0);
}

}  // namespace
}  // namespace tl::test
