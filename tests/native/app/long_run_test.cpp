// Long runs: nothing the frame owns may grow. The dispatcher drives the
// product's own pieces (tray icon set, mixer objects over a scriptable mixer,
// the device-wait thread on real threads), and the doubles count what is
// alive: icons, mixer handles and windows, threads and thread handles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/dispatcher.h"
#include "app/shared_state.h"
#include "app/tray_icons.h"
#include "app/watchers.h"
#include "audio/audio_state.h"
#include "audio/handset_volume.h"
#include "skype/skype_state.h"
#include "tests/native/audio/fake_mixer.h"
#include "tests/native/doubles.h"

namespace tl {
namespace {

// Counts the icons loaded and not yet destroyed.
class CountingIcons : public IIconLoader {
 public:
  int loads = 0, destroys = 0;
  bool fail = false;
  std::uintptr_t Load(unsigned id) override {
    if (fail) return 0;
    ++loads;
    return 0x10000 + id * 16 + static_cast<unsigned>(loads);
  }
  void Destroy(std::uintptr_t) override { ++destroys; }
  int Live() const { return loads - destroys; }
};

// Runs every routine on a real thread, and counts the threads running and
// the handles not yet closed.
class CountingThreads : public IThreads {
 public:
  std::atomic<int> running{0}, mostRunning{0}, openHandles{0}, started{0};

  std::uintptr_t Start(Routine routine, std::size_t) override {
    int now = ++running;
    for (int m = mostRunning; now > m && !mostRunning.compare_exchange_weak(m, now);) {
    }
    ++openHandles;
    std::lock_guard<std::mutex> g(mutex_);
    threads_.emplace_back([this, routine] {
      routine();
      --running;
    });
    return static_cast<std::uintptr_t>(++started);
  }
  void Close(std::uintptr_t) override { --openHandles; }
  void JoinAll() {
    std::lock_guard<std::mutex> g(mutex_);
    for (auto& t : threads_) t.join();
    threads_.clear();
  }
  ~CountingThreads() override { JoinAll(); }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// The handset library as the device wait meets it, safe on any thread.
class PluggableHandset : public test::RecordingHandsetLibrary {
 public:
  std::atomic<bool> plugged{false};
  std::atomic<int> ioThreadsStarted{0};
  unsigned char InitHIDDev() override { return plugged ? 1 : 0; }
  void StartIoThread(std::size_t) override { ++ioThreadsStarted; }
};

// Sleeps are short real sleeps, so that a wait thread spins a little.
class ShortSleeps : public test::RealClock {
 public:
  void SleepMs(unsigned) override { std::this_thread::sleep_for(std::chrono::microseconds(200)); }
};

constexpr unsigned kConnectedIcon = 128, kNoHandsetIcon = 133, kNoSkypeIcon = 134;

// The frame's own steps as the Win32 frame does them: the tray icon from the
// frame's icon set, the mixer object from CreateHandsetVolume, the device
// wait from StartDeviceWaitThread.
class OwningFrame : public CFrameCore {
 public:
  explicit OwningFrame(IIconLoader* icons) : icons_(icons) {}
  std::uintptr_t trayIcon = 0;
  int trayChanges = 0;

 protected:
  void SetTrayState(TrayState s) override {
    unsigned id = s == TrayState::Connected ? kConnectedIcon : s == TrayState::NoSkype ? kNoSkypeIcon
                                                                                        : kNoHandsetIcon;
    if (std::uintptr_t icon = icons_.Get(id)) trayIcon = icon;
    ++trayChanges;
  }
  void RefreshAudioPage(bool) override {}
  void ShowFirmware(const char*) override {}
  void ShowMute() override {}
  void ReplaceMixer() override { m_pMixer = CreateHandsetVolume(); }
  std::uintptr_t StartUiLoop() override { return 77; }  // the loop itself is not under test here
  void StartDeviceWait() override { StartDeviceWaitThread(); }

 private:
  TrayIconSet icons_;
};

class LongRunThreadedTest : public ::testing::Test {
 protected:
  LongRunThreadedTest() {
    Sys.mixer = &mixer;
    Sys.threads = &threads;
    Sys.handset = &handset;
    Sys.clock = &clock;
    Api.SkypeWindow = 0x5000;
    mixer.Add(u"Realtek HD Audio");
  }
  ~LongRunThreadedTest() override {
    handset.plugged = true;  // lets a wait that is still running end
    while (threads.running > 0) std::this_thread::yield();
    threads.JoinAll();
    ResetAudioState();
  }

  // Waits (really) until the device wait has posted its device-up.
  bool WaitForDeviceUp() {
    for (int spins = 0; spins < 200000; ++spins) {
      {
        std::lock_guard<std::mutex> g(p.events.mutex);
        auto& e = p.events.phoneEvents;
        for (auto it = e.begin(); it != e.end(); ++it)
          if (*it == EVENT_DEVICE_UP) {
            e.erase(it);
            return true;
          }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
  }

  void Plug() {
    mixer.Add(u"USB Audio Handset");
    handset.plugged = true;
  }
  void Unplug() {
    mixer.devices.pop_back();
    handset.plugged = false;
  }

  int LiveMixerWindows() const { return mixer.windowsCreated - mixer.windowsDestroyed; }
  int OpenMixers() const { return static_cast<int>(mixer.opened.size() - mixer.closed.size()); }

  test::TestPlatform p;
  test::FakeMixer mixer;
  CountingThreads threads;
  PluggableHandset handset;
  ShortSleeps clock;
  CountingIcons icons;
};

TEST_F(LongRunThreadedTest, ReplugsAndTrayChangesKeepIconsMixersAndThreadsConstant) {
  App.SkypeRunning = 1;
  OwningFrame frame(&icons);
  // Frame construction and creation without the handset: the start-up mixer
  // object and the start-up device wait.
  frame.m_pMixer = CreateHandsetVolume();
  StartDeviceWaitThread();

  struct Figures {
    int icons, mixerWindows, openMixers, openHandles, running;
  };
  auto figures = [&] {
    return Figures{icons.Live(), LiveMixerWindows(), OpenMixers(), threads.openHandles.load(),
                   threads.running.load()};
  };
  std::vector<Figures> samples;

  for (int replug = 0; replug < 1000; ++replug) {
    Plug();
    ASSERT_TRUE(WaitForDeviceUp()) << replug;
    // The wait thread ends right after its post.
    while (threads.running > 0) std::this_thread::yield();
    threads.JoinAll();
    frame.OnPhoneEvent(EVENT_DEVICE_UP);
    ASSERT_EQ(std::u16string(Audio.HandsetAudioDevice), u"USB Audio Handset");
    // Ten tray-state changes per replug: Skype going and coming.
    for (int k = 0; k < 5; ++k) {
      App.SkypeRunning = 0;
      frame.OnPhoneEvent(EVENT_SKYPE_GONE);
      App.SkypeRunning = 1;
      frame.OnPhoneEvent(EVENT_SKYPE_APPEARED);
    }
    Unplug();
    frame.OnPhoneEvent(EVENT_DEVICE_DOWN);
    // Every fourth loss is reported twice; the second starts no wait.
    if (replug % 4 == 0) frame.OnPhoneEvent(EVENT_DEVICE_DOWN);
    ASSERT_LE(threads.running.load(), 1) << replug;
    if (replug == 9 || replug == 499 || replug == 999) samples.push_back(figures());
  }
  // The last wait ends when the handset comes back once more.
  Plug();
  ASSERT_TRUE(WaitForDeviceUp());
  frame.OnPhoneEvent(EVENT_DEVICE_UP);
  while (threads.running > 0) std::this_thread::yield();

  EXPECT_GE(frame.trayChanges, 10000);
  EXPECT_EQ(threads.started.load(), 1001);  // one wait per loss, none for the repeats
  EXPECT_EQ(threads.mostRunning.load(), 1);
  EXPECT_EQ(handset.ioThreadsStarted.load(), 1001);
  for (const Figures& f : samples) {
    EXPECT_EQ(f.icons, 3);
    EXPECT_EQ(f.mixerWindows, 1);  // only the current mixer object is alive
    EXPECT_EQ(f.openMixers, 1);
    EXPECT_EQ(f.openHandles, 0);  // every thread handle given back
    EXPECT_LE(f.running, 1);      // at most the one device wait
  }
  EXPECT_EQ(icons.Live(), 3);
  EXPECT_EQ(LiveHandsetVolumes(), 1u);
  EXPECT_EQ(threads.openHandles.load(), 0);
  EXPECT_EQ(threads.running.load(), 0);
  std::printf("LONG RUN: %d tray changes, 1000 replugs: icons %d, mixer windows %d, open mixers %d, "
              "open thread handles %d, threads running %d\n",
              frame.trayChanges, icons.Live(), LiveMixerWindows(), OpenMixers(), threads.openHandles.load(),
              threads.running.load());
}

TEST(TrayIconSetTest, EachIconIsLoadedOnceAndDestroyedWithTheSet) {
  CountingIcons icons;
  {
    TrayIconSet set(&icons);
    std::uintptr_t first = set.Get(kNoHandsetIcon);
    EXPECT_NE(first, 0u);
    for (int i = 0; i < 10000; ++i) {
      set.Get(i % 3 == 0 ? kConnectedIcon : i % 3 == 1 ? kNoSkypeIcon : kNoHandsetIcon);
    }
    EXPECT_EQ(set.Get(kNoHandsetIcon), first);
    EXPECT_EQ(icons.loads, 3);
    EXPECT_EQ(set.Count(), 3);
    // A picture that cannot be loaded holds nothing and is tried again.
    icons.fail = true;
    EXPECT_EQ(set.Get(200), 0u);
    icons.fail = false;
    EXPECT_NE(set.Get(200), 0u);
    EXPECT_EQ(set.Count(), 4);
    EXPECT_EQ(icons.destroys, 0);
  }
  EXPECT_EQ(icons.destroys, 4);
  EXPECT_EQ(icons.Live(), 0);
}

}  // namespace
}  // namespace tl
