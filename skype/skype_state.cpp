/*
 * Holds the one Api and Model, reset together with Deferral.
 */
#include "skype/skype_state.h"

#include "skype/transport.h"

namespace tl {

ApiState Api;
ModelState Model;

void ResetSkypeState() {
  ResetState(Api);
  ResetState(Model);
  ResetState(Deferral);
}

}  // namespace tl
