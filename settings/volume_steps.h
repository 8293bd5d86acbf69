// The arithmetic behind the frame's volume and contrast services, kept apart
// from the sheet so that it can be checked without windows.
#pragma once

#include <cstdint>

namespace tl {

class CHandsetVolume;

struct VolumeStep {
  std::int32_t volume;  // v after the step (what the handset's volume screen shows)
  std::int32_t level;   // v / 4095: 0 .. 16
  std::int32_t slider;  // position of the audio page's upside-down slider
};

constexpr std::int32_t kVolumeStep = 0x1000;

// Volume up / down by 0x1000 on `mixer` (may be null: nothing is set, v
// counts as -1). Ends at 0xFFFF and 0.
VolumeStep StepVolumeUp(CHandsetVolume* mixer);
VolumeStep StepVolumeDown(CHandsetVolume* mixer);

// Contrast slider position for a contrast value: (level - low) / 3,
// truncating toward zero.
inline std::int32_t ContrastSliderPosition(std::int32_t level, std::int32_t low) { return (level - low) / 3; }
// Contrast value for a slider position.
inline std::int32_t ContrastFromSlider(std::int32_t position, std::int32_t low) { return low + 3 * position; }

}  // namespace tl
