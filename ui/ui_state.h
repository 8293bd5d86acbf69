// The handset user interface's shared variables: the screen and mode
// `UiState`, the redraw requests, the activity and screen timers, the marquee,
// the search letter and the manual loudspeaker flag.
//
// The Skype window procedure, the key handlers and the UI loop change them
// with StateLock held. The settings pages and the frame's volume and contrast
// services reach a few of them (through ShowVolume and ShowContrastScreen)
// without the lock; those are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/state.h"

namespace tl {

enum UiStateValue : std::int32_t {
  UI_IDLE = 1,
  UI_DIAL = 2,
  UI_INCOMING = 3,
  UI_TALK = 4,
  UI_CONTACTS = 5,
  UI_TWO_CALLS = 6,
  UI_CONFERENCE = 7,
  UI_TALK_CONTACTS = 8,
  UI_DIALED = 9,
  UI_WAITING = 10,
  UI_MISSED = 11,
  UI_CALL_ERROR = 12,
  UI_OUTGOING = 13,
  UI_SEARCH = 14,
  UI_STANDBY = 15,
  UI_VOLUME = 16,
  UI_CONTRAST = 17,
  UI_TALK_SEARCH = 18,
  UI_LOADING = 21,
  UI_DISCONNECTED = 30,
  UI_RECEIVED = 31,
};

// The value's name ("UI_IDLE" ...), or nullptr for a value no one sets.
const char* UiStateName(int state);

struct UiVars {
  std::atomic<std::int32_t> UiState{0};
  std::atomic<std::uint8_t> RedrawRequest{0};
  std::atomic<std::uint8_t> RedrawNext{0};
  std::atomic<std::int32_t> ActivityTimer{0};
  std::atomic<std::int32_t> ReturnState{0};
  std::atomic<std::int32_t> VolumeTimer{0};
  std::atomic<std::int32_t> ContrastTimer{0};
  std::atomic<std::int32_t> VolumeLevel{0};
  std::uint8_t RenderBusy = 0;
  std::uint8_t LogoShown = 0;
  std::int32_t MarqueeOffset = 0;
  std::int32_t MarqueeState = 0;
  std::int32_t MarqueeDelay = 3;
  std::uint8_t MarqueeTick = 0;
  char16_t SearchLetter = 0;
  std::uint8_t SpeakerManual = 0;
};

extern UiVars Ui;

void ResetUiState();

}  // namespace tl
