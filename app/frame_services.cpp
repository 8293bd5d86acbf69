#include "app/frame_services.h"

namespace tl {

IFrameServices* FrameServices = nullptr;

}  // namespace tl
