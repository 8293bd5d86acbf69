// The process searches and the watcher, launcher and device-wait threads,
// run on the test's thread with the fake process list and virtual time.
#include <gtest/gtest.h>

#include "app/shared_state.h"
#include "app/watchers.h"
#include "config/settings.h"
#include "tests/native/doubles.h"

namespace tl {
namespace {

class WatchersTest : public ::testing::Test {
 protected:
  test::TestPlatform p;
};

TEST_F(WatchersTest, SearchesCompareNamesAsEachRuleSays) {
  struct Case {
    std::vector<std::u16string> names;
    int skype, shell;
  } cases[] = {
      {{u"Skype.exe"}, 1, 0},
      {{u"skype.exe", u"SKYPE.EXE", u"Skype.exe "}, 0, 0},
      {{u"explorer.exe"}, 0, 1},
      {{u"EXPLORER.EXE"}, 0, 1},
      {{u"Explorer.Exe", u"Skype.exe"}, 1, 1},
      {{u"explorer.exe.bak", u"xexplorer.exe"}, 0, 0},
      {{}, 0, 0},
  };
  for (const auto& c : cases) {
    p.processes.names = c.names;
    EXPECT_EQ(IsSkypeRunning(), c.skype);
    EXPECT_EQ(IsShellRunning(), c.shell);
  }
  p.processes.names = {u"Skype.exe", u"explorer.exe"};
  p.processes.snapshotFails = true;
  EXPECT_EQ(IsSkypeRunning(), 0);
  EXPECT_EQ(IsShellRunning(), 0);
}

TEST_F(WatchersTest, OwnInstancesCountsTheExactImageName) {
  p.files.modulePath = u"C:\\Program Files\\Tavelink\\Tavelink.exe";
  EXPECT_EQ(OwnImageName(), u"Tavelink.exe");
  struct Case {
    std::vector<std::u16string> names;
    int second;
  } cases[] = {
      {{u"Tavelink.exe"}, 0},
      {{u"Tavelink.exe", u"Tavelink.exe"}, 1},
      {{u"Tavelink.exe", u"tavelink.exe", u"TAVELINK.EXE"}, 0},
      {{u"Tavelink.exe", u"explorer.exe", u"Tavelink.exe", u"Tavelink.exe"}, 1},
  };
  for (const auto& c : cases) {
    p.processes.names = c.names;
    EXPECT_EQ(CountOwnInstances(), c.second);
  }
  p.processes.snapshotFails = true;
  EXPECT_EQ(CountOwnInstances(), 0);
}

TEST_F(WatchersTest, WatcherPostsEachChangeOnceWithTheFlagsAlreadySet) {
  // Flags are checked when the event is posted.
  std::vector<std::pair<long, int>> seen;
  struct Events : test::RecordingEvents {
    std::vector<std::pair<long, int>>* seen;
    void PostPhoneEvent(long code) override { seen->push_back({code, App.SkypeRunning.load()}); }
  } events;
  events.seen = &seen;
  Sys.events = &events;

  p.processes.names = {u"explorer.exe"};
  EXPECT_EQ(SkypeWatchPoll(), 0);  // not running, never was
  p.processes.names.push_back(u"Skype.exe");
  App.SkypeLost = 0;
  EXPECT_EQ(SkypeWatchPoll(), 7);
  EXPECT_EQ(SkypeWatchPoll(), 0);
  EXPECT_EQ(App.SkypeLost, 0);
  p.processes.snapshotFails = true;  // a failed snapshot: Skype counts as gone
  EXPECT_EQ(SkypeWatchPoll(), 6);
  EXPECT_EQ(App.SkypeLost, 1);
  p.processes.snapshotFails = false;
  EXPECT_EQ(SkypeWatchPoll(), 7);
  p.processes.names = {u"explorer.exe", u"skype.exe"};
  EXPECT_EQ(SkypeWatchPoll(), 6);
  EXPECT_EQ(SkypeWatchPoll(), 0);
  EXPECT_EQ(seen, (std::vector<std::pair<long, int>>{{7, 1}, {6, 0}, {7, 1}, {6, 0}}));
}

// While Skype runs the watcher waits for its end instead of waking every
// second; without Skype, or where the wait is not possible, it polls once a
// second.
TEST_F(WatchersTest, WatcherWaitsForSkypesEndAndPollsOtherwise) {
  std::vector<unsigned> sleeps;
  p.clock.onSleep = [&](unsigned ms) { sleeps.push_back(ms); };
  p.processes.waitable = true;
  p.processes.names = {u"explorer.exe"};
  SkypeWatchStep();  // no Skype: a second's sleep
  EXPECT_EQ(sleeps, std::vector<unsigned>{1000});
  EXPECT_EQ(p.processes.waits, 0);

  p.processes.names.push_back(u"Skype.exe");
  // Skype runs: found, then waited for; it ends in the wait.
  p.processes.onWait = [&] { p.processes.names = {u"explorer.exe"}; };
  SkypeWatchStep();
  EXPECT_EQ(App.SkypeRunning, 1);
  EXPECT_EQ(p.processes.waits, 1);
  EXPECT_EQ(sleeps.size(), 1u);  // no sleep after the wait: the next poll at once
  SkypeWatchStep();
  EXPECT_EQ(App.SkypeRunning, 0);
  EXPECT_EQ(App.SkypeLost, 1);
  EXPECT_EQ(sleeps.size(), 2u);

  // A Skype that cannot be waited for is polled for.
  p.processes.onWait = nullptr;
  p.processes.waitable = false;
  p.processes.names.push_back(u"Skype.exe");
  SkypeWatchStep();
  SkypeWatchStep();
  EXPECT_EQ(App.SkypeRunning, 1);
  EXPECT_EQ(sleeps, (std::vector<unsigned>{1000, 1000, 1000, 1000}));
}

TEST_F(WatchersTest, SkypeAlreadyRunningAtStartPostsNothing) {
  App.SkypeRunning = 1;  // the start-up check
  p.processes.names = {u"Skype.exe"};
  EXPECT_EQ(SkypeWatchPoll(), 0);
  EXPECT_TRUE(p.events.phoneEvents.empty());
}

TEST_F(WatchersTest, DeviceWaitRetriesOnceASecondThenStartsTheIoThreadAndPostsDeviceUp) {
  int sleeps = 0;
  p.clock.onSleep = [&](unsigned ms) {
    EXPECT_EQ(ms, 1000u);
    if (++sleeps == 5) p.handset.initResult = 1;
  };
  DeviceWaitThread();
  EXPECT_EQ(p.handset.initCalls, 6);
  EXPECT_EQ(p.handset.ioThreads, 1);
  EXPECT_EQ(p.events.phoneEvents, (std::vector<long>{2}));
}

TEST_F(WatchersTest, LauncherRunsSkypePathAsTheFileOnce) {
  const std::u16string path = u"C:\\Program Files\\Skype\\Phone\\Skype.exe";
  p.registry.PutString(cfg::kSkypeKey, cfg::kValueSkypePath, path);
  SkypeLauncherThread();
  EXPECT_EQ(p.processes.started, (std::vector<std::u16string>{path}));
}

TEST_F(WatchersTest, LauncherWithoutAPathStartsNothing) {
  SkypeLauncherThread();
  p.registry.PutString(cfg::kSkypeKey, cfg::kValueSkypePath, u"");
  SkypeLauncherThread();
  p.registry.PutString(cfg::kSkypeKey, cfg::kValueSkypePath, std::u16string(250, u'x'));
  SkypeLauncherThread();
  EXPECT_TRUE(p.processes.started.empty());
  // A failing start is ignored.
  p.processes.startResult = false;
  p.registry.PutString(cfg::kSkypeKey, cfg::kValueSkypePath, u"C:\\none.exe");
  SkypeLauncherThread();
  EXPECT_EQ(p.processes.started.size(), 1u);
}

TEST_F(WatchersTest, ThreadsStartWithTheirStackSizes) {
  StartSkypeWatchThread();
  StartSkypeLauncherThread();
  StartDeviceWaitThread();
  ASSERT_EQ(p.threads.started.size(), 3u);
  EXPECT_EQ(p.threads.started[0].routine, &SkypeWatchThread);
  EXPECT_EQ(p.threads.started[1].routine, &SkypeLauncherThread);
  EXPECT_EQ(p.threads.started[2].routine, &DeviceWaitThread);
  for (const auto& t : p.threads.started) EXPECT_EQ(t.stackSize, 0x20000u);
  // Nothing joins them: every handle is given up at once.
  EXPECT_EQ(p.threads.closed, (std::vector<std::uintptr_t>{1, 2, 3}));
}

TEST_F(WatchersTest, OnlyOneDeviceWaitAtATime) {
  // The start-up wait, then a device-down (or two) while it still waits.
  EXPECT_TRUE(StartDeviceWaitThread());
  EXPECT_FALSE(StartDeviceWaitThread());
  EXPECT_FALSE(StartDeviceWaitThread());
  EXPECT_EQ(p.threads.started.size(), 1u);
  EXPECT_TRUE(p.trace.Contains("DEVICE WAIT: already waiting"));
  // The wait ends once the handset opens; the next loss starts a new one.
  p.handset.initResult = 1;
  p.threads.started[0].routine();
  EXPECT_EQ(p.events.phoneEvents, (std::vector<long>{2}));
  EXPECT_TRUE(StartDeviceWaitThread());
  EXPECT_EQ(p.threads.started.size(), 2u);
  EXPECT_EQ(p.threads.closed.size(), 2u);
}

TEST_F(WatchersTest, DeviceWaitIsFreeAgainBeforeTheLibrarysThreadCanReportALoss) {
  // The library's thread may post device-down at once; the frame must then
  // be able to start the next wait.
  struct Library : test::RecordingHandsetLibrary {
    bool freeWhenIoStarts = false;
    void StartIoThread(std::size_t s) override {
      freeWhenIoStarts = App.DeviceWaitRunning == 0;
      RecordingHandsetLibrary::StartIoThread(s);
    }
  } library;
  library.initResult = 1;
  Sys.handset = &library;
  ASSERT_TRUE(StartDeviceWaitThread());
  p.threads.started[0].routine();
  EXPECT_TRUE(library.freeWhenIoStarts);
  EXPECT_EQ(library.ioThreads, 1);
}

TEST_F(WatchersTest, DeviceUpIsPostedBeforeTheLibrarysThreadCanPostDeviceDown) {
  // A reader that ends at once (a write that failed right after the open)
  // posts device-down from its own thread as soon as it runs; here it runs
  // inside StartIoThread. The frame must see Up first, or it ends showing a
  // handset that is gone.
  struct Library : test::RecordingHandsetLibrary {
    void StartIoThread(std::size_t s) override {
      RecordingHandsetLibrary::StartIoThread(s);
      Sys.events->PostPhoneEvent(3);
    }
  } library;
  library.initResult = 1;
  Sys.handset = &library;
  DeviceWaitThread();
  EXPECT_EQ(library.ioThreads, 1);
  EXPECT_EQ(p.events.phoneEvents, (std::vector<long>{2, 3}));
}

TEST_F(WatchersTest, AThreadThatCannotStartLeavesNothingToClose) {
  struct Failing : IThreads {
    int closes = 0;
    std::uintptr_t Start(Routine, std::size_t) override { return 0; }
    void Close(std::uintptr_t) override { ++closes; }
  } failing;
  Sys.threads = &failing;
  EXPECT_FALSE(StartSkypeWatchThread());
  EXPECT_FALSE(StartDeviceWaitThread());
  EXPECT_EQ(App.DeviceWaitRunning, 0);  // the next device-down tries again
  EXPECT_EQ(failing.closes, 0);
}

}  // namespace
}  // namespace tl
