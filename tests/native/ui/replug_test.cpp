// A handset unplugged and plugged in again: the device-up raises the UI
// reset and starts the link over (LinkReset), and the UI loop may run the
// reset pass before the link reset lands. Whatever the old link had in
// flight, the new one gets a picture and every command it is owed.
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

class ReplugTest : public UiTest {
 protected:
  // Image transfers written since the last NewReports call.
  int NewPictures() { return CountOp(NewReports(), OP_IMAGE_BEGIN); }
};

// The order the frame and the loop can take: the reset pass sends the
// contrast and draws a picture for the old link, the link reset drops that
// picture, and only then does the contrast's answer come. A picture must
// still reach the new link at once, not when the backlight times out.
TEST_F(ReplugTest, ResetPassBeforeTheLinkResetStillDrawsForTheNewLink) {
  StartToIdle();
  NewReports();
  handsetAcks = false;
  {
    StateGuard g(StateLock);
    App.ResetRequested = 1;  // the device-up's raise, before its Skype sends
  }
  Pass();
  {
    StateGuard g(StateLock);
    ASSERT_EQ(Handset.ImageBusy, 1) << "the reset pass drew a picture";
    ASSERT_EQ(Handset.ContrastAwaitingAck, 1) << "and sent the contrast";
  }
  NewReports();
  LinkReset();  // the device-up's link reset
  {
    StateGuard g(StateLock);
    HandleAck();  // the contrast's answer, from the old link's report
  }
  handsetAcks = true;
  RunFor(1000);
  EXPECT_GE(NewPictures(), 1) << "no picture reached the new link within a second";
  StateGuard g(StateLock);
  EXPECT_EQ(Ui.RenderBusy, 0);
  EXPECT_EQ(Handset.ImageBusy, 0);
}

// A command that awaited its answer when the link was reset goes out again on
// the new link, and an answer that the old link still delivers does not
// count for it.
TEST_F(ReplugTest, CommandsAwaitingAnAnswerGoOutAgainOnTheNewLink) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    int opcode;
  };
  const std::vector<Case> cases = {
      {"mute", [] { App.MicOn = 0, Handset.MuteRequest = 1; }, OP_MUTE},
      {"speaker", [] { Handset.SpeakerOn = 1, Handset.SpeakerRequest = 1; }, OP_SPEAKER},
      {"key tone", [] { Handset.KeyToneOn = 1, Handset.KeyToneRequest = 1; }, OP_KEY_TONE},
      {"contrast", [] { Handset.ContrastAbsolute = 1, Handset.ContrastRequest = 1; }, OP_CONTRAST},
  };
  StartToIdle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handsetAcks = false;
    {
      StateGuard g(StateLock);
      c.raise();
    }
    NewReports();
    RunUntil([&] { return Handset.MuteAwaitingAck || Handset.SpeakerAwaitingAck || Handset.KeyToneAwaitingAck ||
                          Handset.ContrastAwaitingAck; },
             1000);
    ASSERT_EQ(CountOp(NewReports(), c.opcode), 1) << "sent once to the old link";
    LinkReset();
    {
      StateGuard g(StateLock);
      HandleAck();  // the old link's late answer
    }
    handsetAcks = true;
    RunFor(500);
    EXPECT_GE(CountOp(NewReports(), c.opcode), 1) << "never sent to the new link";
    StateGuard g(StateLock);
    EXPECT_EQ(Handset.MuteRequest | Handset.SpeakerRequest | Handset.KeyToneRequest | Handset.ContrastRequest, 0)
        << "the new link's answer clears the request";
  }
}

// The new device starts dark: the backlight goes on again, and a ringing
// call's buzzer starts again.
TEST_F(ReplugTest, TheNewDeviceIsLitAndRingsAgain) {
  Contacts({"ann"});
  StartToIdle();
  Handset.Incoming_Ring = 1;  // the buzzer rings
  skype.Ring("41", "ann", "Ann A");
  ASSERT_TRUE(RunUntil([] { return Ui.UiState == UI_INCOMING && Handset.BuzzerOn == 1; }, 3000));
  RunUntil([] { return Handset.BacklightOn == 1; }, 3000);
  NewReports();
  LinkReset();
  RunFor(300);
  auto ops = NewReports();
  EXPECT_EQ(CountOp(ops, OP_BUZZER, 1), 1) << "the buzzer of the ringing call";
  EXPECT_EQ(CountOp(ops, OP_BACKLIGHT, 1), 1) << "the ringing call's light, in its phase";
}

// The link reset forgets the picture last shown: the same screen goes to
// the new link, though it did not change.
TEST_F(ReplugTest, TheSameScreenIsSentToTheNewLink) {
  StartToIdle();
  RunFor(500);
  NewReports();
  RequestRedraw();
  RunFor(300);
  EXPECT_EQ(NewPictures(), 0) << "an unchanged screen is not sent again on the same link";
  LinkReset();
  RunFor(300);
  EXPECT_EQ(NewPictures(), 1);
}

}  // namespace
}  // namespace tl::test
