// The UI loop's first discover broadcast names ApiWindow, which
// SkypeApiThread creates on its own thread: the loop waits for the window
// (bounded) before it broadcasts, so a slow SkypeApiThread still attaches.
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

class StartDiscoverTest : public UiTest {
 protected:
  int sleeps = 0;
  int windowAfter = -1;  // sleeps before SkypeApiThread "creates" ApiWindow; -1 never

  // Skype as the simulator behaves: it answers a discover broadcast with
  // "connected" to the window the broadcast names, and ignores one that
  // names none. The start-up gives up (Exit) after a minute of virtual time.
  void HoldBackApiWindow() {
    Api.ApiWindow = 0;
    p.clock.onSleep = [this](unsigned ms) {
      ++sleeps;
      if (sleeps == windowAfter) Api.ApiWindow = 0xA91;
      for (const auto& b : p.events.broadcasts)
        if (b.message == Api.DiscoverMessage && b.wParam != 0) Api.SkypeWindow = 0x5C0;
      if (ms == 3 || ms == 500) skype.Deliver();
      if (p.clock.epochMs > start + 60000) App.ExitRequested = 1;
    };
  }
  std::int64_t start = p.clock.epochMs;
};

TEST_F(StartDiscoverTest, SlowApiThreadStillAttaches) {
  windowAfter = 40;  // 400 ms after the loop reached its broadcast
  HoldBackApiWindow();
  UiLoopStart();
  ASSERT_FALSE(p.events.broadcasts.empty());
  EXPECT_EQ(p.events.broadcasts[0].wParam, 0xA91u);
  EXPECT_EQ(p.events.broadcasts[0].lParam, 0);
  EXPECT_EQ(App.ExitRequested, 0);
  EXPECT_EQ(Api.SkypeWindow, 0x5C0u);
  EXPECT_EQ(Model.SkypeOnline, 1);
  auto sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "get skypeversion"), sent.end());
}

TEST_F(StartDiscoverTest, NoApiWindowAtAllMeansNoBroadcastAndNoHang) {
  HoldBackApiWindow();
  UiLoopStart();  // ends through Exit: nothing can attach a window that does not exist
  EXPECT_TRUE(p.events.broadcasts.empty());
  EXPECT_TRUE(p.trace.Contains("!!! No API window after 10000 ms: discover not broadcast\n"));
  EXPECT_EQ(Api.SkypeWindow, 0u);
  // The rest of the start ran: settings read, calls cleared.
  EXPECT_EQ(Handset.ContrastRequest, 1);
}

}  // namespace
}  // namespace tl::test
