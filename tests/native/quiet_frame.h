// A tray frame whose own actions (tray icon, sheet, mixer, threads) do
// nothing, for the tests and fuzzers that drive the dispatcher's core.
#pragma once

#include "app/dispatcher.h"

namespace tl::test {

class QuietFrame : public CFrameCore {
 protected:
  void SetTrayState(TrayState) override {}
  void RefreshAudioPage(bool) override {}
  void ShowFirmware(const char*) override {}
  void ShowMute() override {}
  void ReplaceMixer() override {}
  std::uintptr_t StartUiLoop() override { return 1; }
  void StartDeviceWait() override {}
};

}  // namespace tl::test
