// The UI loop against a handset that takes its time to acknowledge, behind a
// link of 1 ms a report, in virtual time: an acknowledgement names no report,
// so a report sent again while its answer is on its way brings an answer too
// many, which the program then credits to whatever waits next.
#include "tests/native/ui/ui_fixture.h"

#include <cstdio>
#include <deque>
#include <map>

namespace tl::test {
namespace {

// Counts what the handset emulator counts: whole pictures received, reports
// the handset had acknowledged already and got again (each brings one
// acknowledgement more than there are reports waiting for one), and
// acknowledged reports that came while the answer to an earlier one was
// still on its way (the program took some other answer for that one's).
class SlowHandset : public RecordingHandsetLibrary {
 public:
  VirtualClock* clock = nullptr;
  int ackDelayMs = 0;
  int pictures = 0, repeats = 0, ahead = 0, answers = 0;

  void WriteReport(unsigned char* r) override {
    clock->Advance(1);  // the link's 1 ms slot
    if (blocksLeft_ > 0) {
      image_.insert(image_.end(), r, r + 16);
      --blocksLeft_;
      return;
    }
    if (r[0] != kReportId) return;
    switch (r[1]) {
      case OP_IMAGE_BEGIN:
        image_.clear();
        blocksLeft_ = ((r[4] | r[5] << 8) + 1) / 16;
        break;
      case OP_IMAGE_CHECK:
        ++pictures;
        Answer(OP_IMAGE_BEGIN, image_);
        break;
      case OP_KEY_TONE:
      case OP_MUTE:
      case OP_CONTRAST:
      case OP_SPEAKER:
        Answer(r[1], std::vector<unsigned char>(r, r + 16));
        break;
      default:
        break;
    }
  }

  // While the loop sleeps outside the lock: the answers now due are handled,
  // as the frame handles them.
  void DeliverDue() {
    while (!due_.empty() && due_.front() <= clock->epochMs) {
      due_.pop_front();
      ++answers;
      StateGuard g(StateLock);
      HandleAck();
    }
  }

  void ResetCounters() { pictures = repeats = ahead = answers = 0; }

 private:
  void Answer(int kind, const std::vector<unsigned char>& content) {
    if (!due_.empty()) ++ahead;
    auto last = acknowledged_.find(kind);
    if (last != acknowledged_.end() && last->second == content) ++repeats;
    acknowledged_[kind] = content;
    due_.push_back(clock->epochMs + ackDelayMs);
  }

  int blocksLeft_ = 0;
  std::vector<unsigned char> image_;
  std::map<int, std::vector<unsigned char>> acknowledged_;
  std::deque<std::int64_t> due_;
};

// The acknowledgement delay, in ms.
class SlowAcknowledgementTest : public UiTest, public ::testing::WithParamInterface<int> {
 protected:
  SlowHandset handset;

  SlowAcknowledgementTest() {
    handsetAcks = false;
    handset.clock = &p.clock;
    handset.ackDelayMs = GetParam();
    Sys.handset = &handset;
    p.clock.onSleep = [this](unsigned ms) {
      if (ms != 3 && ms != 500) return;  // the 1 ms inside a transfer holds the lock
      skype.Deliver();
      handset.DeliverDue();
    };
  }
};

TEST_P(SlowAcknowledgementTest, EveryReportGoesOutOnceAndEachAnswerFindsItsOwn) {
  Contacts({"anna", "bert", "carl", "dora"});
  StartToIdle();
  Key(RK_DOWN);

  // A rename of the contact under the cursor on every pass, so that every
  // picture is new, and a contrast change every half second. The renames
  // begin with the key, not with the count: a still screen lets the loop
  // wait to the whole second, so the settling second can end on the
  // second's own pass, whose redraw of the same screen (the short names'
  // marquee asks for one every second) is left in the slot; renames begun
  // after it would not reach that picture, and the handset would count it,
  // the same screen drawn anew, as a report it had got already.
  int rename = 0;
  p.clock.onSleep = [&](unsigned ms) {
    if (ms != 3) return;
    std::string handle;
    {
      StateGuard g(StateLock);
      handle = Utf16ToUtf8(Model.ContactHandle[Model.ContactCursor]);
    }
    char name[16];
    std::snprintf(name, sizeof name, "A %06d", ++rename);
    skype.Say("USER " + handle + " FULLNAME " + name);
    skype.Deliver();
    handset.DeliverDue();
  };
  RunFor(1000);
  ASSERT_EQ(Ui.UiState, UI_CONTACTS);
  handset.ResetCounters();
  for (int half = 0; half < 8; ++half) {
    {
      StateGuard g(StateLock);
      App.ContrastLevel = 30 + half % 2;
      Handset.ContrastRequest = 1;
      Handset.ContrastAbsolute = 1;
    }
    RunFor(500);
  }
  // At least half the pace of a picture waiting for its own answer.
  EXPECT_GT(handset.pictures, 4000 / (2 * (80 + GetParam()))) << "pictures keep going out";
  EXPECT_EQ(handset.repeats, 0) << "no report sent again while its answer was on its way";
  EXPECT_EQ(handset.ahead, 0) << "no report sent on an answer that was not its own";
  StateGuard g(StateLock);
  EXPECT_EQ(Handset.ContrastRequest, 0) << "the last contrast was acknowledged";
}

TEST_P(SlowAcknowledgementTest, AnAnswerOnItsWayAtAUiResetIsNotTakenForTheResetsContrast) {
  Contacts({"anna", "bert"});
  StartToIdle();
  handset.ResetCounters();
  Key(RK_DOWN);  // a new screen: the contact list
  ASSERT_TRUE(RunUntil([] { return Handset.ImageAwaitingAck == 1; }, 1000)) << "a picture on its way";
  {
    StateGuard g(StateLock);
    App.ResetRequested = 1;  // Skype came back: the slots start over, the contrast is asked for
  }
  EXPECT_TRUE(RunUntil([] { return Handset.ContrastRequest == 0 && Handset.ContrastAwaitingAck == 0; }, 3000))
      << "the contrast the reset asks for is answered itself";
  EXPECT_EQ(handset.ahead, 0) << "it waited for the answer to the picture";
}

// Below the wait for an acknowledgement (kAckWaitMs), from a handset that
// answers at once to a slow one.
INSTANTIATE_TEST_SUITE_P(AckDelayMs, SlowAcknowledgementTest, ::testing::Values(0, 2, 5, 20, 100));

}  // namespace
}  // namespace tl::test
