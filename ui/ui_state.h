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
#include "ui/hotkeys.h"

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
  // No code enters 22: like 19, 20 and 23 to 29 it would show a blank screen
  // with the clock and take no keys. The missed-call rule lists it with the
  // ringing states, so a call missed there would still be recorded.
  UI_RESERVED = 22,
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
  // Seconds left on the SIP bridge's failed-call screen before idle (0: none).
  std::atomic<std::int32_t> FailedCallTimer{0};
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

// The key handling's own state: the key table read from the KeyTable file,
// the dial screen's delete run, the mode of the key being handled and the two
// function-key shortcuts.
struct KeyState {
  // Key function of each raw code 0..79; codes of 80 and above have none.
  std::int32_t KeyTable[80] = {};
  // Synchronous mode: the previous key on the dial screen was KEY_BACK, so the
  // Skype search field is already selected for deleting.
  std::int32_t DeleteStarted = 0;
  // 1 while the synchronous key handler runs; the digit action mirrors digits
  // into Skype's window only then.
  std::int32_t Synchronous = 0;
  // Shortcut 1 and shortcut 2. Written by LoadHotKey on the Skype API thread
  // and read by the key handlers, both with StateLock held.
  HotKeyRecord HotKey1;
  HotKeyRecord HotKey2;
};

extern KeyState Keys;

// The UI loop thread's own variables. Each thread has its own copy; the
// product's UI loop is the only thread that uses one, and a test driving
// the loop pass by pass uses its own.
struct UiLoopLocals {
  // Backlight phase while ringing, flipped every second.
  bool Blink = false;
  // "%H:%M:%S" of the last pass.
  char16_t PreviousClock[9] = {};
};

extern thread_local UiLoopLocals UiLoop;

// Returns Ui, Keys and the calling thread's UiLoop to load-time values.
void ResetUiState();

}  // namespace tl
