// The volume keys' steps and the contrast slider scale.
#include "settings/volume_steps.h"

#include <gtest/gtest.h>

#include "audio/audio_state.h"
#include "audio/handset_volume.h"
#include "tests/native/audio/fake_mixer.h"
#include "tests/native/doubles.h"

namespace tl::test {
namespace {

// Runs the step functions on a fake mixer with one device. They return what the handset and the
// slider are to show, while the hardware level is read from the fake, so the two can be compared.
class VolumeStepsTest : public ::testing::Test {
 protected:
  VolumeStepsTest() { Sys.mixer = &mixer; }
  ~VolumeStepsTest() override { ResetAudioState(); }
  CHandsetVolume* WithVolume(std::uint32_t v, std::uint32_t max = 65535) {
    // The old audio state goes before the fake's devices are replaced, so nothing made for the old
    // device is carried into the next case. Sys.mixer stays valid because the fake is assigned to,
    // not built anew.
    ResetAudioState();
    mixer = FakeMixer();
    auto& d = mixer.Add(u"USB Phone");
    d.volume = {v, v};
    d.maximum = max;
    // Called last, when the device already has its volume and range.
    return CreateHandsetVolume();
  }
  std::uint32_t Hardware() { return mixer.devices[0].volume[0]; }
  TestPlatform platform;
  FakeMixer mixer;
};

TEST_F(VolumeStepsTest, UpAndDownMoveBy0x1000AndStopAtTheEnds) {
  struct Case {
    bool up;
    std::uint32_t before;
    std::uint32_t hardware;  // volume afterwards
    std::int32_t v, level, slider;
  };
  // The slider is 65535 minus the volume: 0x1000 gives 0xEFFF. The level is not a plain division
  // by 0x1000, since 0xEFFF gives 15 and 0xFFFF gives 16. Steps past an end stop there: 0xF000 +
  // 0x1000 would be 0x10000 and becomes 0xFFFF, and 0x0FFF - 0x1000 becomes 0.
  const Case cases[] = {
      {true, 0x0000, 0x1000, 0x1000, 1, 0xEFFF},
      {true, 0x8000, 0x9000, 0x9000, 9, 0x6FFF},
      {true, 0xEFFF, 0xFFFF, 0xFFFF, 16, 0},
      {true, 0xF000, 0xFFFF, 0xFFFF, 16, 0},
      {true, 0xFFFF, 0xFFFF, 0xFFFF, 16, 0},
      {false, 0xFFFF, 0xEFFF, 0xEFFF, 15, 0x1000},
      {false, 0x1000, 0x0000, 0x0000, 0, 0xFFFF},
      {false, 0x0FFF, 0x0000, 0x0000, 0, 0xFFFF},
      {false, 0x0000, 0x0000, 0x0000, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.up ? "up from " : "down from ") << c.before);
    CHandsetVolume* m = WithVolume(c.before);
    VolumeStep s = c.up ? StepVolumeUp(m) : StepVolumeDown(m);
    EXPECT_EQ(Hardware(), c.hardware);
    EXPECT_EQ(mixer.devices[0].volume[1], c.hardware);
    EXPECT_EQ(s.volume, c.v);
    EXPECT_EQ(s.level, c.level);
    EXPECT_EQ(s.slider, c.slider);
  }
}

TEST_F(VolumeStepsTest, SixteenStepsUpFromSilenceReachFullVolume) {
  CHandsetVolume* m = WithVolume(0);
  VolumeStep s{};
  // Fifteen steps reach 0xF000; the sixteenth would be 0x10000 and is held at 0xFFFF.
  for (int i = 0; i < 16; ++i) s = StepVolumeUp(m);
  EXPECT_EQ(Hardware(), 0xFFFFu);
  EXPECT_EQ(s.level, 16);
  EXPECT_EQ(s.slider, 0);
}

TEST_F(VolumeStepsTest, RefusedLevelStillMovesTheScreen) {
  // A mixer whose range ends at 0x8000 refuses 0x9000: the hardware stays,
  // the handset's screen moves on, the slider shows what was read back.
  CHandsetVolume* m = WithVolume(0x8000, 0x8000);
  VolumeStep s = StepVolumeUp(m);
  EXPECT_EQ(Hardware(), 0x8000u);
  EXPECT_EQ(s.volume, 0x9000);
  EXPECT_EQ(s.level, 9);
  // 65535 - 0x8000 = 0x7FFF, from the level the mixer kept. The requested 0x9000 would have given
  // 0x6FFF.
  EXPECT_EQ(s.slider, 0x7FFF);
}

TEST_F(VolumeStepsTest, NoUsableMixer) {
  mixer.devices.clear();
  CHandsetVolume* m = CreateHandsetVolume();
  VolumeStep down = StepVolumeDown(m);
  // A step down never goes below 0, even when no volume could be read.
  EXPECT_EQ(down.volume, 0);
  EXPECT_EQ(down.level, 0);
  EXPECT_EQ(down.slider, 0xFFFF);
  // Unknown volume (-1) counts up from -1.
  VolumeStep up = StepVolumeUp(nullptr);
  // -1 + 0x1000 = 0x0FFF.
  EXPECT_EQ(up.volume, 0x0FFF);
  EXPECT_EQ(up.level, 1);
  // 65535 - (-1) = 0x10000, one past the slider's normal end.
  EXPECT_EQ(up.slider, 0x10000);
}

TEST(ContrastScale, PositionsTruncateTowardZero) {
  EXPECT_EQ(ContrastSliderPosition(32, 32), 0);
  // One slider position is three contrast units above the second argument: (56 - 32) / 3 = 8.
  EXPECT_EQ(ContrastSliderPosition(56, 32), 8);
  EXPECT_EQ(ContrastSliderPosition(34, 32), 0);
  EXPECT_EQ(ContrastSliderPosition(32, 20), 4);
  EXPECT_EQ(ContrastSliderPosition(30, 32), 0);   // -2 / 3 truncates to 0
  EXPECT_EQ(ContrastSliderPosition(8, 32), -8);   // the trackbar shows it at 0
  // The way back multiplies: 32 + 5 * 3 = 47. It is not an exact inverse, since contrast 34 gives
  // position 0 and position 0 gives 32.
  EXPECT_EQ(ContrastFromSlider(5, 32), 47);
  EXPECT_EQ(ContrastFromSlider(0, 20), 20);
}

}  // namespace
}  // namespace tl::test
