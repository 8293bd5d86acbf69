// The audio subsystem's process-wide state.
#pragma once

#include "core/state.h"

namespace tl {

class CHandsetVolume;

struct AudioState {
  // Product name of the handset's sound device as the mixer reports it (up to
  // 31 characters: the whole name is kept, because Skype's devices are routed
  // to it by name). Empty until a device search finds the handset; kept when a
  // later search does not find it. Written by the device search on the main
  // thread under StateLock, because the UI loop's audio routing reads it
  // under the lock; read without it on the main thread.
  char16_t HandsetAudioDevice[32] = {};
  // The newest mixer object (the frame's m_pMixer); main thread only.
  CHandsetVolume* Current = nullptr;
  // The newest object whose device search succeeded and whose line set-up did
  // not fail: the receiver of the mixer's change notifications.
  CHandsetVolume* Notified = nullptr;
};

extern AudioState Audio;

void ResetAudioState();

}  // namespace tl
