#include "audio/audio_state.h"

namespace tl {

AudioState Audio;

void ResetAudioState() { ResetState(Audio); }

}  // namespace tl
