// The clock adapter's timer requests, on a fake of the system calls: the
// period asked for, the opt-out of the throttling, and that exactly what was
// granted is given back, once.
#include "platform/timer_resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/native/doubles.h"

namespace tl {
namespace {

class FakeTimerSystem : public ITimerSystem {
 public:
  bool rangeKnown = true;
  unsigned shortest = 1, longest = 1000000;
  bool grant = true;
  OptOut optOut = OptOut::Done;
  bool highResolution = true;
  std::vector<std::string> calls;

  bool PeriodRange(unsigned* s, unsigned* l) override {
    calls.push_back("caps");
    if (!rangeKnown) return false;
    *s = shortest, *l = longest;
    return true;
  }
  bool BeginPeriod(unsigned ms) override {
    calls.push_back("begin " + std::to_string(ms));
    return grant;
  }
  void EndPeriod(unsigned ms) override { calls.push_back("end " + std::to_string(ms)); }
  OptOut IgnoreTimerResolutionThrottling(unsigned long* error) override {
    calls.push_back("throttling");
    if (optOut == OptOut::Refused) *error = 87;
    return optOut;
  }
  bool HighResolutionTimers() override { return highResolution; }
};

TEST(TimerPeriod, OneMillisecondUnlessTheDeviceCannot) {
  struct Case {
    bool known;
    unsigned shortest, longest, expected;
  } cases[] = {
      {true, 1, 1000000, 1},  // the usual timer device
      {true, 2, 1000000, 2},  // a device that cannot go below 2 ms
      {true, 16, 16, 16},
      {false, 0, 0, 1},       // range unknown: ask for 1 and let the system answer
      {true, 0, 1000, 1},     // a nonsense range
      {true, 5, 3, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseTimerPeriod(c.known, c.shortest, c.longest), c.expected)
        << c.known << " " << c.shortest << ".." << c.longest;
}

TEST(TimerResolution, AcquiresOnceAndGivesBackWhatWasGranted) {
  test::TestPlatform p;
  FakeTimerSystem system;
  system.shortest = 2;
  TimerResolution timers(system);
  timers.Acquire();
  timers.Acquire();
  EXPECT_EQ(system.calls, (std::vector<std::string>{"caps", "begin 2", "throttling"}));
  EXPECT_EQ(timers.Period(), 2u);
  EXPECT_TRUE(timers.HighResolution());
  EXPECT_TRUE(p.trace.Contains("TIMER: timeBeginPeriod(2) granted\n"));
  EXPECT_TRUE(p.trace.Contains("TIMER: timer-resolution throttling off\n"));
  EXPECT_TRUE(p.trace.Contains("TIMER: sleeps on a high-resolution waitable timer\n"));
  system.calls.clear();
  timers.Release();
  timers.Release();  // Exit, then the process end: one timeEndPeriod
  EXPECT_EQ(system.calls, (std::vector<std::string>{"end 2"}));
  EXPECT_TRUE(p.trace.Contains("TIMER: timeEndPeriod(2) released\n"));
  EXPECT_EQ(timers.Period(), 0u);
}

TEST(TimerResolution, APeriodRefusedIsNotGivenBack) {
  test::TestPlatform p;
  FakeTimerSystem system;
  system.grant = false;
  system.highResolution = false;
  TimerResolution timers(system);
  timers.Acquire();
  timers.Release();
  EXPECT_EQ(system.calls, (std::vector<std::string>{"caps", "begin 1", "throttling"}));
  EXPECT_TRUE(p.trace.Contains("TIMER: timeBeginPeriod(1) refused\n"));
  EXPECT_TRUE(p.trace.Contains("TIMER: sleeps on Sleep\n"));
  EXPECT_FALSE(p.trace.Contains("timeEndPeriod"));
}

TEST(TimerResolution, AnOlderSystemWithoutTheOptOutStillGetsItsPeriod) {
  struct Case {
    ITimerSystem::OptOut optOut;
    const char* line;
  } cases[] = {
      {ITimerSystem::OptOut::Missing, "TIMER: no SetProcessInformation, no throttling to opt out of\n"},
      {ITimerSystem::OptOut::Refused, "TIMER: timer-resolution throttling opt-out refused (error 87)\n"},
  };
  for (const Case& c : cases) {
    test::TestPlatform p;
    FakeTimerSystem system;
    system.optOut = c.optOut;
    TimerResolution timers(system);
    timers.Acquire();
    EXPECT_TRUE(p.trace.Contains(c.line)) << p.trace.text;
    EXPECT_EQ(timers.Period(), 1u);
    timers.Release();
    EXPECT_EQ(system.calls.back(), "end 1");
  }
}

}  // namespace
}  // namespace tl
