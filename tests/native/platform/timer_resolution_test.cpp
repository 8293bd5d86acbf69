// The clock adapter's timer requests, on a fake of the system calls: the
// period asked for, the opt-out of the throttling, that exactly what was
// granted is given back, once, and that both follow the UI loop's pace.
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
  void RestoreTimerResolutionThrottling() override { calls.push_back("throttling back"); }
  bool HighResolutionTimers() override { return highResolution; }
};

int Occurrences(const std::string& text, const std::string& line) {
  int n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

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
  EXPECT_TRUE(timers.Release());
  EXPECT_FALSE(timers.Release());  // Exit after an idle release: nothing more
  EXPECT_EQ(system.calls, (std::vector<std::string>{"end 2", "throttling back"}));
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
  // The opt-out was made, so it is undone; no period was granted to end.
  EXPECT_EQ(system.calls, (std::vector<std::string>{"caps", "begin 1", "throttling", "throttling back"}));
  EXPECT_TRUE(p.trace.Contains("TIMER: timeBeginPeriod(1) refused\n"));
  EXPECT_TRUE(p.trace.Contains("TIMER: sleeps on Sleep\n"));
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
    EXPECT_EQ(system.calls.back(), "end 1");  // no opt-out made, none undone
  }
}

// The loop's passes at the given milliseconds, busy or idle, and what the
// system was asked meanwhile.
TEST(TimerResolution, FollowsTheLoopBusyAtOnceIdleFiveSecondsAfter) {
  test::TestPlatform p;
  FakeTimerSystem system;
  TimerResolution timers(system);
  timers.Install();
  EXPECT_EQ(system.calls, std::vector<std::string>{});  // nothing held at start
  EXPECT_TRUE(p.trace.Contains("TIMER: sleeps on a high-resolution waitable timer\n"));

  struct Step {
    std::uint64_t atMs;
    bool busy;
    bool held;
  } steps[] = {
      {0, false, false},    {1000, false, false},  // idle from the start: nothing taken
      {2000, true, true},                          // the first busy pass takes it
      {2003, true, true},   {2006, false, true},   // idle for less than 5 s keeps it
      {6999, false, true},  {7005, false, false},  // 5 s after the last busy pass: given back
      {8000, false, false}, {9000, true, true},    // taken again
      {9003, false, true},  {12000, true, true},   // a busy pass starts the 5 s again
      {16999, false, true}, {17000, false, false},
  };
  for (const Step& s : steps) {
    timers.Follow(s.busy, s.atMs);
    EXPECT_EQ(timers.Held(), s.held) << "at " << s.atMs;
  }
  EXPECT_EQ(system.calls, (std::vector<std::string>{
                              "caps", "begin 1", "throttling", "end 1", "throttling back",    // 2000, 7005
                              "caps", "begin 1", "throttling", "end 1", "throttling back",    // 9000, 17000
                          }));
  // One line a change, the system's answers the first time only.
  EXPECT_EQ(Occurrences(p.trace.text, "TIMER: 1 ms period taken (busy)\n"), 2);
  EXPECT_EQ(Occurrences(p.trace.text, "TIMER: 1 ms period released (idle)\n"), 2);
  EXPECT_EQ(Occurrences(p.trace.text, "TIMER: timeBeginPeriod(1) granted\n"), 1);
  EXPECT_EQ(Occurrences(p.trace.text, "TIMER: timer-resolution throttling off\n"), 1);
}

}  // namespace
}  // namespace tl
