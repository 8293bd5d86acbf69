#include "settings/volume_steps.h"

#include "audio/handset_volume.h"

namespace tl {

namespace {
std::int32_t Read(CHandsetVolume* mixer) { return mixer ? mixer->GetVolume() : -1; }
void Write(CHandsetVolume* mixer, std::int64_t volume) {
  if (mixer) mixer->SetVolume(static_cast<std::uint32_t>(volume));
}
}  // namespace

// The hardware may refuse a level (out of its bounds, or no usable control):
// then v and the handset's volume screen move all the same, and the slider
// shows what the mixer reads back.
VolumeStep StepVolumeUp(CHandsetVolume* mixer) {
  std::int32_t v = Read(mixer);
  VolumeStep step;
  if (v >= 0xF000) {
    Write(mixer, 0xFFFF);
    step.slider = 0;
    v = 0xFFFF;
  } else {
    Write(mixer, static_cast<std::int64_t>(Read(mixer)) + kVolumeStep);
    v += kVolumeStep;
    step.slider = 0xFFFF - Read(mixer);
  }
  step.volume = v;
  step.level = v / 4095;
  return step;
}

VolumeStep StepVolumeDown(CHandsetVolume* mixer) {
  std::int32_t v = Read(mixer);
  VolumeStep step;
  if (v < kVolumeStep) {
    Write(mixer, 0);
    step.slider = 0xFFFF;
    v = 0;
  } else {
    Write(mixer, static_cast<std::int64_t>(Read(mixer)) - kVolumeStep);
    v -= kVolumeStep;
    step.slider = 0xFFFF - Read(mixer);
  }
  step.volume = v;
  step.level = v / 4095;
  return step;
}

}  // namespace tl
