/*
 * Defines the one shared copy of the screen and key state and a per-thread copy of the loop's
 * variables, names screen numbers and resets all three objects together.
 */
#include "ui/ui_state.h"

namespace tl {

UiVars Ui;
KeyState Keys;
thread_local UiLoopLocals UiLoop;

const char* UiStateName(int state) {
  switch (state) {
    case UI_IDLE: return "UI_IDLE";
    case UI_DIAL: return "UI_DIAL";
    case UI_INCOMING: return "UI_INCOMING";
    case UI_TALK: return "UI_TALK";
    case UI_CONTACTS: return "UI_CONTACTS";
    case UI_TWO_CALLS: return "UI_TWO_CALLS";
    case UI_CONFERENCE: return "UI_CONFERENCE";
    case UI_TALK_CONTACTS: return "UI_TALK_CONTACTS";
    case UI_DIALED: return "UI_DIALED";
    case UI_WAITING: return "UI_WAITING";
    case UI_MISSED: return "UI_MISSED";
    case UI_CALL_ERROR: return "UI_CALL_ERROR";
    case UI_OUTGOING: return "UI_OUTGOING";
    case UI_SEARCH: return "UI_SEARCH";
    case UI_STANDBY: return "UI_STANDBY";
    case UI_VOLUME: return "UI_VOLUME";
    case UI_CONTRAST: return "UI_CONTRAST";
    case UI_TALK_SEARCH: return "UI_TALK_SEARCH";
    case UI_LOADING: return "UI_LOADING";
    case UI_DISCONNECTED: return "UI_DISCONNECTED";
    case UI_RECEIVED: return "UI_RECEIVED";
    // Reached by 0, the value UiState starts with, and by UI_RESERVED (22), so a caller must check
    // for nullptr before using the name as text.
    default: return nullptr;
  }
}

void ResetUiState() {
  ResetState(Ui);
  ResetState(Keys);
  // Touches the calling thread's copy alone; another thread's Blink and PreviousClock keep their
  // values.
  ResetState(UiLoop);
}

}  // namespace tl
