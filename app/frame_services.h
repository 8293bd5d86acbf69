// What the key handlers and the Skype side need from the tray frame: its
// volume, contrast and mute services (which mirror changes into the settings
// sheet) and the frame-thread actions. The frame implements this interface;
// tests install a recording double.
#pragma once

namespace tl {

class IFrameServices {
 public:
  virtual ~IFrameServices() = default;
  virtual void ShowContrast() = 0;
  virtual void VolumeUp() = 0;
  virtual void VolumeDown() = 0;
  virtual void ShowMute() = 0;
};

// Set by the frame at creation (or by a test); null means "no frame", and the
// callers skip the service.
extern IFrameServices* FrameServices;

}  // namespace tl
