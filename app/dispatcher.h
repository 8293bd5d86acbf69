// The tray frame's event dispatcher: what WM_PHONE_EVENT and WM_PHONE_REPORT
// do, case by case. Portable; the frame's own actions (tray icon, settings
// sheet, mixer object, threads) are virtual so that the Win32 frame performs
// them and native tests record them.
#pragma once

#include <cstdint>

#include "app/phone_event.h"
#include "config/settings.h"
#include "handset/protocol.h"  // kReportId, InputReportType

namespace tl {

class CHandsetVolume;

enum class TrayState { Start, Connected, NoHandset, NoSkype };

class CFrameCore {
 public:
  virtual ~CFrameCore() = default;

  // WM_PHONE_EVENT with lParam `code`.
  void OnPhoneEvent(long code);
  // WM_PHONE_REPORT: bits 16..23 of wParam the report type, bits 8..15 its
  // first data byte; EP1Return is left unchanged.
  void OnPhoneReport(std::uintptr_t wParam);

  // Frame creation's read of the program's registry key: "Syn" into m_nSyn,
  // "Language" into LanguageIndex and "Contrast" into ContrastLevel; returns
  // "RunWithSkype". A value that cannot be read counts as 0.
  std::uint32_t LoadStoredSettings();
  // Exit's write to that key: "Syn" and "Contrast", as the program holds
  // them now; except a value the key holds that cannot be read as a number
  // (a text longer than a number's four bytes) while the program's value is
  // still the one frame creation made of it: that is left as it is, rather
  // than overwritten with the 0 the program counted it as.
  void StoreSettings();

  // The frame's state, in the frame's member order.
  std::uint16_t m_nMenuId = 200;
  std::uintptr_t m_hApiThread = 0;
  std::uintptr_t m_hUiThread = 0;
  std::int32_t m_bPhoneConnected = 0;
  CHandsetVolume* m_pMixer = nullptr;
  std::int32_t m_nSyn = cfg::kDefaultSyn;
  // What LoadStoredSettings left in m_nSyn and ContrastLevel.
  std::int32_t m_nSynAtLoad = cfg::kDefaultSyn, m_nContrastAtLoad = 0;
  char m_szFirmware[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', 0};
  // The tray state last set, so that a new SIP bridge state can set it again
  // with the new tooltip.
  TrayState m_trayState = TrayState::Start;

  // Sets `state` (SetTrayState) and remembers it.
  void ApplyTrayState(TrayState state);

 protected:
  // Sets the tray icon and tooltip of `state` and modifies the icon.
  virtual void SetTrayState(TrayState state) = 0;
  // Prepares the sheet and refreshes its audio page (full: device lists
  // refilled with the handset selected; else the stored choices again).
  virtual void RefreshAudioPage(bool full) = 0;
  // Prepares the sheet, shows `firmware` on the version page, audio page
  // active again.
  virtual void ShowFirmware(const char* firmware) = 0;
  // The mute mirror of the frame services.
  virtual void ShowMute() = 0;
  // The SIP bridge's state has changed (Sip): the account page shows it.
  virtual void ShowSipState() {}
  // A new mixer object into m_pMixer (CreateHandsetVolume: the objects it
  // replaces are released).
  virtual void ReplaceMixer() = 0;
  // Starts the UI loop thread (64 KiB stack); returns its handle.
  virtual std::uintptr_t StartUiLoop() = 0;
  // Starts a new DeviceWaitThread unless one is still waiting.
  virtual void StartDeviceWait() = 0;

 private:
  void HandleReport(int type, int data, bool checkReportId);
  void DeviceUp();
  void DeviceDown();
};

}  // namespace tl
