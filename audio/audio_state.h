// The audio subsystem's process-wide state.
#pragma once

#include "core/state.h"

namespace tl {

struct AudioState {
  // Product name of the handset's sound device as the mixer reports it (up to
  // 31 characters: the whole name is kept, because Skype's devices are routed
  // to it by name). Empty until a device search finds the handset; kept when a
  // later search does not find it. Written and read on the main thread; read
  // by the UI loop's audio routing.
  char16_t HandsetAudioDevice[32] = {};
};

extern AudioState Audio;

void ResetAudioState();

}  // namespace tl
