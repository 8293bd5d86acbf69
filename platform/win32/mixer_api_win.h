// The WINMM implementation of IMixerApi (product only). Start-up puts it into
// Sys.mixer before the frame creates its first mixer object.
#pragma once

#include "platform/mixer_api.h"

namespace tl {

IMixerApi* Win32MixerApi();

}  // namespace tl
