#include "platform/platform.h"

namespace tl {

Platform Sys;

}  // namespace tl
