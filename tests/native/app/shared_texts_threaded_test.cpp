// The two texts that the main thread writes and the UI loop reads under
// StateLock: the standby picture's path (the phone page's logo chooser) and
// the handset's sound-device name (the mixer search of a device-up step).
// On real threads, so that ThreadSanitizer (build/tsan, tsan_native_suite)
// sees a write made without the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "app/shared_state.h"
#include "audio/audio_state.h"
#include "audio/handset_volume.h"
#include "core/text.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "settings/page_logic.h"
#include "tests/native/audio/fake_mixer.h"
#include "tests/native/doubles.h"

namespace tl {
namespace {

TEST(SharedTextsThreaded, LogoPathAndHandsetDeviceAreWrittenUnderTheLockTheUiLoopReadsThemWith) {
  test::TestPlatform p;
  test::FakeMixer mixer;
  Sys.mixer = &mixer;
  const std::u16string names[] = {u"USB Audio Handset", u"USB Phone Two"};
  const std::u16string paths[] = {u"C:\\pics\\first.bmp", u"D:\\other\\second picture.bmp"};
  mixer.Add(names[0]);

  std::atomic<bool> done{false};
  std::atomic<int> passes{0};
  std::set<std::u16string> devicesSeen, pathsSeen;
  // The UI loop's side: each pass holds the lock, uploads the logo from
  // LogoPath and (in a reset) routes Skype's audio to HandsetAudioDevice.
  std::thread uiLoop([&] {
    while (!done) {
      StateGuard guard(StateLock);
      UploadLogo();
      devicesSeen.insert(Audio.HandsetAudioDevice);
      pathsSeen.insert(Display.LogoPath);
      ++passes;
    }
  });
  // The main thread's side: the phone page's logo chooser and the mixer
  // objects of device-up steps, with the handset's device renamed between.
  // Until both sides have overlapped for a while.
  int last = 0;
  for (int i = 0; i < 400 || passes < 200; ++i) {
    last = i;
    if (i % 2 == 0 && passes > 0) std::this_thread::yield();
    ASSERT_TRUE(AcceptChosenFile(Chooser::Logo, paths[i % 2]));
    mixer.devices[0].target = names[i % 2];
    CreateHandsetVolume();
  }
  done = true;
  uiLoop.join();

  // Whole texts only.
  for (const auto& d : devicesSeen) EXPECT_TRUE(d.empty() || d == names[0] || d == names[1]) << Utf16ToUtf8(d);
  for (const auto& s : pathsSeen)
    EXPECT_TRUE(s == u"logo\\skype_128.bmp" || s == paths[0] || s == paths[1]) << Utf16ToUtf8(s);
  EXPECT_EQ(std::u16string(Display.LogoPath), paths[last % 2]);
  EXPECT_EQ(std::u16string(Audio.HandsetAudioDevice), names[last % 2]);
  ResetAudioState();
}

}  // namespace
}  // namespace tl
