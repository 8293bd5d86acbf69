// What the handset link carries while a call rings and while it is in
// progress: the ringing light goes out when its phase changes, and a picture
// the handset already shows is not sent again.
#include "tests/native/ui/ui_fixture.h"

#include <set>

namespace tl::test {
namespace {

class ReportRateTest : public UiTest {
 protected:
  // Reports of each opcode written over `ms` of virtual time, and the
  // pictures among them, with the number of pictures equal to the one
  // before them.
  struct Traffic {
    std::map<int, int> byOpcode;
    int pictures = 0, repeatedPictures = 0;
  };
  Traffic Measure(std::int64_t ms) {
    Traffic t;
    NewReports();
    std::int64_t end = p.clock.epochMs + ms;
    while (p.clock.epochMs < end) {
      Pass();
      for (const auto& op : NewReports()) {
        ++t.byOpcode[op.opcode];
        if (op.opcode != OP_IMAGE_BEGIN) continue;
        ++t.pictures;
        if (op.image == lastPicture_) ++t.repeatedPictures;
        lastPicture_ = op.image;
      }
    }
    return t;
  }

 private:
  std::vector<unsigned char> lastPicture_;
};

TEST_F(ReportRateTest, TheRingingLightGoesOutOncePerPhase) {
  Contacts({"ann"});
  StartToIdle();
  skype.Ring("51", "ann", "Ann A");
  ASSERT_TRUE(RunUntil([] { return Ui.UiState == UI_INCOMING && Model.NewCallInfoDue == 0; }, 3000));
  RunFor(1000);  // into the steady ringing
  std::vector<int> phases;
  NewReports();
  const std::int64_t end = p.clock.epochMs + 6000;
  while (p.clock.epochMs < end) {
    Pass();
    for (const auto& op : NewReports())
      if (op.opcode == OP_BACKLIGHT) phases.push_back(op.params[0]);
  }
  // Six seconds: six phase changes, each one report, on and off in turn.
  ASSERT_GE(phases.size(), 5u);
  ASSERT_LE(phases.size(), 7u);
  for (std::size_t i = 1; i < phases.size(); ++i) EXPECT_NE(phases[i], phases[i - 1]) << "report " << i;
}

TEST_F(ReportRateTest, AnUnchangedScreenIsNotSentAgain) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    bool changes;
  };
  const std::vector<Case> cases = {
      {"redraw of the same screen", [] { RequestRedraw(); }, false},
      {"redraw on the next pass", [] { Ui.RedrawNext = 1; }, false},
      {"muted: the icon changes", [] { App.MicOn = 0, RequestRedraw(); }, true},
      {"unmuted: back to the first", [] { App.MicOn = 1, RequestRedraw(); }, true},
      {"next contact", [this] { Key(RK_DOWN); }, true},
  };
  Contacts({"ann", "bob"});
  StartToIdle();
  RunFor(4000);  // the marquee's first delay is over
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewReports();
    {
      StateGuard g(StateLock);
      c.raise();
    }
    RunFor(200);
    const int pictures = CountOp(NewReports(), OP_IMAGE_BEGIN);
    if (c.changes)
      EXPECT_GE(pictures, 1);
    else
      EXPECT_EQ(pictures, 0);
    StateGuard g(StateLock);
    EXPECT_EQ(Ui.RenderBusy, 0) << "nothing held back";
    EXPECT_EQ(Ui.RedrawRequest, 0);
  }
}

// A picture the handset did not acknowledge does not count as shown: it goes
// out again, also when the same screen is drawn once more.
TEST_F(ReportRateTest, AnUnacknowledgedPictureIsSentAgain) {
  StartToIdle();
  RunFor(4000);
  handsetAcks = false;
  {
    StateGuard g(StateLock);
    App.MicOn = 0;
    RequestRedraw();
  }
  RunFor(2000);
  const int unanswered = CountOp(NewReports(), OP_IMAGE_BEGIN);
  EXPECT_GE(unanswered, 2) << "sent again while unanswered";
  handsetAcks = true;
  Acknowledge();
  {
    StateGuard g(StateLock);
    App.MicOn = 1;
    RequestRedraw();
  }
  RunFor(300);
  EXPECT_EQ(CountOp(NewReports(), OP_IMAGE_BEGIN), 1);
  {
    StateGuard g(StateLock);
    App.MicOn = 0;
    RequestRedraw();
  }
  RunFor(300);
  EXPECT_EQ(CountOp(NewReports(), OP_IMAGE_BEGIN), 1) << "the muted picture was acknowledged once, then replaced";
}

// Reports per second on the link while a call rings and while it is in
// progress (docs/performance.md quotes these). Virtual time, acknowledging
// handset, 10 s each.
TEST_F(ReportRateTest, ReportsPerSecondWhileRingingAndTalking) {
  Contacts({"ann"});
  StartToIdle();
  skype.Ring("61", "ann", "Ann A");
  ASSERT_TRUE(RunUntil([] { return Ui.UiState == UI_INCOMING && Model.NewCallInfoDue == 0; }, 3000));
  Traffic ringing = Measure(10000);
  Key(RK_SEND);
  ASSERT_TRUE(RunUntil([] { return Ui.UiState == UI_TALK; }, 3000));
  RunFor(1000);
  Traffic talking = Measure(10000);
  auto total = [](const Traffic& t) {
    int n = 0;
    for (const auto& [op, count] : t.byOpcode) n += count;
    return n;
  };
  std::printf("ringing: %d reports (%d backlight, %d pictures, %d repeated) in 10 s\n", total(ringing),
              ringing.byOpcode[OP_BACKLIGHT], ringing.pictures, ringing.repeatedPictures);
  std::printf("talking: %d reports (%d pictures, %d repeated) in 10 s\n", total(talking), talking.pictures,
              talking.repeatedPictures);
  EXPECT_LE(ringing.byOpcode[OP_BACKLIGHT], 11);
  EXPECT_EQ(ringing.repeatedPictures, 0);
  EXPECT_EQ(talking.repeatedPictures, 0);
  // The call's seconds move on the screen: a picture a second, no more.
  EXPECT_GE(talking.pictures, 9);
  EXPECT_LE(talking.pictures, 11);
}

}  // namespace
}  // namespace tl::test
