/*
 * Defines the single lock and state object the threads share, and resets each subsystem's state in
 * turn without taking that lock.
 */
#include "app/shared_state.h"

#include "audio/audio_state.h"
#include "handset/handset_state.h"
#include "skype/sip_state.h"
#include "skype/skype_state.h"
#include "ui/ui_state.h"

namespace tl {

std::recursive_mutex StateLock;
AppState App;

void ResetAppState() { ResetState(App); }

void ResetProcessState() {
  ResetAppState();
  ResetSkypeState();
  ResetSipState();
  ResetHandsetState();
  ResetUiState();
  ResetAudioState();
}

}  // namespace tl
