/*
 * Defines the shared link and display state and resets both together.
 */
#include "handset/handset_state.h"

namespace tl {

HandsetLinkState Handset;
DisplayState Display;

void ResetHandsetState() {
  ResetState(Handset);
  ResetState(Display);
}

}  // namespace tl
