// The tick model of the clock double: what a Windows Sleep lasts with the
// default 15.625 ms tick, with a 1 ms timer period, and exact; the loop's
// wake-up wait; and the tick following the loop's period.
#include <gtest/gtest.h>

#include "tests/native/doubles.h"

namespace tl::test {
namespace {

TEST(TickClock, ASleepEndsOnTheFirstTickAtOrAfterWhatWasAsked) {
  struct Case {
    std::int64_t tickUs, startUs;  // start within the tick
    unsigned ms;
    std::int64_t lastsUs;
  } cases[] = {
      {15625, 0, 3, 15625},      // the UI loop's pass, straight after a tick
      {15625, 0, 1, 15625},      // the image transfer's pause
      {15625, 12000, 3, 3625},   // 3.625 ms to the tick: long enough
      {15625, 13000, 3, 18250},  // 2.625 ms to the tick would be too short: the next
      {15625, 12625, 3, 3000},   // exactly on the tick
      {15625, 0, 16, 31250},
      {15625, 0, 100, 109375},
      {15625, 0, 0, 0},          // Sleep(0) only yields
      {1000, 0, 3, 3000},
      {1000, 50, 3, 3950},       // 50 us of work before the sleep: the pass is 4 ms
      {1000, 0, 1, 1000},
      {0, 50, 3, 3000},          // exact
      {0, 123, 1, 1000},
  };
  for (const Case& c : cases) {
    TickClock clock;
    clock.tickUs = c.tickUs;
    clock.SetUs(1797500000000000 + c.startUs);  // a multiple of both ticks
    std::int64_t from = clock.NowUs();
    unsigned seenMs = 99;
    std::int64_t seenAt = -1;
    clock.onSleep = [&](unsigned ms) { seenMs = ms, seenAt = clock.NowUs(); };
    clock.SleepMs(c.ms);
    EXPECT_EQ(clock.NowUs() - from, c.lastsUs) << c.tickUs << " " << c.startUs << " " << c.ms;
    EXPECT_EQ(seenAt, clock.NowUs());  // the hook runs at the sleep's end
    EXPECT_EQ(seenMs, c.ms);
    EXPECT_EQ(clock.sleptUs, static_cast<std::uint64_t>(c.lastsUs));
  }
}

// A wait's time-out ends on a tick as a sleep does; a wake from the world
// (the hook) ends it at the end of that slice, whatever the tick; a wake
// that came before the wait ends it at once.
TEST(TickClock, AWaitTimesOutOnATickAndEndsAtAWake) {
  TickClock clock;
  clock.SetUs(1797500000000000);
  clock.AdvanceUs(400000);  // 400 ms into a second, off the 15.625 ms ticks
  std::int64_t from = clock.NowUs();
  EXPECT_FALSE(clock.WaitForWake(500));
  EXPECT_EQ(clock.NowUs() - from, 506250);  // the first tick at or after 900 ms
  int slices = 0;
  clock.onSleep = [&](unsigned ms) {
    EXPECT_EQ(ms, 3u);
    if (++slices == 5) clock.Wake();
  };
  from = clock.NowUs();
  EXPECT_TRUE(clock.WaitForWake(1000));
  EXPECT_EQ(clock.NowUs() - from, 15000);  // five 3 ms slices, not a tick
  clock.Wake();
  from = clock.NowUs();
  EXPECT_TRUE(clock.WaitForWake(1000));
  EXPECT_EQ(clock.NowUs(), from);
  EXPECT_EQ(clock.waits, 3u);
  EXPECT_EQ(clock.wokenWaits, 2u);
}

// Following the loop: the fine tick from the first busy pass, the coarse
// one again 5 s after the last.
TEST(TickClock, TheTickFollowsTheLoopsPeriod) {
  TestPlatform p;
  TickClock clock;
  clock.followsPeriod = true;
  clock.tickUs = clock.coarseTickUs;
  clock.SetUs(1797500000000000);
  clock.NeedFinePeriod(false);
  EXPECT_EQ(clock.tickUs, 15625);
  clock.NeedFinePeriod(true);
  EXPECT_EQ(clock.tickUs, 1000);
  EXPECT_TRUE(clock.FinePeriodHeld());
  std::int64_t from = clock.NowUs();
  clock.SleepMs(3);
  EXPECT_EQ(clock.NowUs() - from, 3000);
  clock.AdvanceUs(4990000);
  clock.NeedFinePeriod(false);
  EXPECT_EQ(clock.tickUs, 1000);  // not yet 5 s
  clock.AdvanceUs(20000);
  clock.NeedFinePeriod(false);
  EXPECT_EQ(clock.tickUs, 15625);
  EXPECT_TRUE(p.trace.Contains("TIMER: 1 ms period released (idle)\n"));
}

TEST(TickClock, TheWallClockFollowsTheMicroseconds) {
  TickClock clock;
  clock.Set(2026, 12, 18, 10, 20, 0);
  std::int64_t second = clock.Now();
  for (int i = 0; i < 64; ++i) clock.SleepMs(3);  // 64 ticks of 15.625 ms: exactly 1 s
  EXPECT_EQ(clock.Now(), second + 1);
  EXPECT_EQ(clock.NowUs() % 1000000, 0);
  clock.AdvanceUs(1500);
  EXPECT_EQ(clock.TickMs() % 1000, 1u);
  EXPECT_EQ(clock.NowUs() % 1000, 500);
}

}  // namespace
}  // namespace tl::test
