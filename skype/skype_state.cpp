#include "skype/skype_state.h"

namespace tl {

ApiState Api;
ModelState Model;

void ResetSkypeState() {
  ResetState(Api);
  ResetState(Model);
}

}  // namespace tl
