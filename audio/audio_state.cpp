#include "audio/audio_state.h"

namespace tl {

AudioState Audio;

// Defined with the mixer objects (audio/handset_volume.cpp).
void ReleaseHandsetVolumes();

void ResetAudioState() {
  ReleaseHandsetVolumes();
  ResetState(Audio);
}

}  // namespace tl
