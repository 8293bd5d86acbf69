#include "app/dispatcher.h"

#include "app/shared_state.h"
#include "config/registry_key.h"
#include "core/trace.h"
#include "handset/protocol.h"
#include "skype/commands.h"
#include "ui/keys.h"

namespace tl {

void CFrameCore::HandleReport(int type, int data, bool checkReportId) {
  unsigned char* ep1 = Sys.handset->EP1Return();
  switch (type) {
    case INPUT_ACK:
      if (data == 1) HandleAck();
      break;
    case INPUT_FIRMWARE:
      if (!ep1 || (checkReportId && ep1[0] != kReportId)) break;
      for (int i = 0; i < 6; ++i) m_szFirmware[i] = static_cast<char>(ep1[2 + i]);
      ShowFirmware(m_szFirmware);
      break;
    case INPUT_KEY:
      // Keys are dropped while Skype is not running.
      if (data != 0 && App.SkypeRunning == 1) {
        if (m_nSyn != 0)
          HandleKeySynchronous(data);
        else
          HandleKey(data);
      }
      break;
    default:
      break;
  }
}

// The contrast is read here too, not only when the UI loop starts at the
// first device-up: Exit stores the contrast the program holds, and without
// this read a start without the handset would hold 0 and Exit would write
// it over the stored value.
std::uint32_t CFrameCore::LoadStoredSettings() {
  std::uint32_t syn = cfg::kDefaultSyn, language = cfg::kDefaultLanguage, runWithSkype = cfg::kDefaultRunWithSkype;
  std::int32_t contrast = App.ContrastLevel;
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) {
    key.ReadDword(cfg::kValueSyn, &syn);
    key.ReadDword(cfg::kValueLanguage, &language);
    key.ReadDword(cfg::kValueRunWithSkype, &runWithSkype);
    key.ReadDword(cfg::kValueContrast, &contrast);
  }
  m_nSyn = static_cast<std::int32_t>(syn);
  App.LanguageIndex = static_cast<std::int16_t>(language & 0xFFFF);
  App.ContrastLevel = contrast;
  m_nSynAtLoad = m_nSyn;
  m_nContrastAtLoad = contrast;
  return runWithSkype;
}

void CFrameCore::StoreSettings() {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) != 0) return;
  // Whether the key holds a value under `name` that is no number (it does
  // not fit a number's four bytes) and `now` is what the start made of it.
  auto leaveAlone = [&key](const std::u16string& name, std::int32_t now, std::int32_t atLoad) {
    constexpr long kMoreData = 234;  // ERROR_MORE_DATA
    std::uint32_t stored = 0;
    return now == atLoad && key.ReadDword(name, &stored) == kMoreData;
  };
  if (!leaveAlone(cfg::kValueSyn, m_nSyn, m_nSynAtLoad))
    key.WriteDword(cfg::kValueSyn, static_cast<std::uint32_t>(m_nSyn));
  const std::int32_t contrast = App.ContrastLevel;
  if (!leaveAlone(cfg::kValueContrast, contrast, m_nContrastAtLoad))
    key.WriteDword(cfg::kValueContrast, static_cast<std::uint32_t>(contrast));
}

void CFrameCore::ApplyTrayState(TrayState state) {
  m_trayState = state;
  SetTrayState(state);
}

void CFrameCore::DeviceUp() {
  // The new mixer object's search finds the handset's sound device (it
  // appears with the handset), so it runs first: the audio page and Skype's
  // routing below use the name it found, also on the first plug-in after a
  // start without the handset.
  ReplaceMixer();
  RefreshAudioPage(true);
  // The link starts over before the Skype sends below, each of which may
  // block for seconds: until it does, the UI loop would keep serving the
  // old link's picture and answers.
  LinkReset();
  if (App.SkypeRunning == 1) {
    ApplyTrayState(TrayState::Connected);
    App.ResetRequested = 1;
    RouteAudioToHandset();
  } else {
    ApplyTrayState(TrayState::NoSkype);
  }
  m_bPhoneConnected = 1;
  if (m_hUiThread == 0) m_hUiThread = StartUiLoop();
}

void CFrameCore::DeviceDown() {
  RefreshAudioPage(false);
  ApplyTrayState(TrayState::NoHandset);
  ReplaceMixer();
  m_bPhoneConnected = 0;
  StartDeviceWait();
  ResetAudioDevices();
}

void CFrameCore::OnPhoneEvent(long code) {
  if (code != EVENT_INPUT_REPORT) Trace("FRAME: event %ld\n", code);
  switch (code) {
    case EVENT_INPUT_REPORT: {
      StateGuard guard(StateLock);
      unsigned char* ep1 = Sys.handset->EP1Return();
      if (!ep1) break;
      HandleReport(ep1[1], ep1[2], true);
      // Byte 1 tells the library the report is consumed, and it writes the
      // next one at once: byte 2 is cleared first, so that its clearing
      // cannot land on the next report's data (a key read as 0 is dropped).
      volatile unsigned char* consumed = ep1;
      consumed[2] = 0;
      consumed[1] = 0;
      break;
    }
    case EVENT_DEVICE_UP:
      DeviceUp();
      break;
    case EVENT_DEVICE_DOWN:
      DeviceDown();
      break;
    case EVENT_SKYPE_GONE:
      ApplyTrayState(m_bPhoneConnected == 1 ? TrayState::NoSkype : TrayState::NoHandset);
      break;
    case EVENT_SKYPE_APPEARED:
      ApplyTrayState(m_bPhoneConnected == 1 ? TrayState::Connected : TrayState::NoHandset);
      break;
    case EVENT_MUTE_CHANGED:
      ShowMute();
      break;
    case EVENT_SIP_STATE:
      // The tooltip carries the bridge's state after the tray state's text:
      // the same tray state again, with the new sentence.
      ApplyTrayState(m_trayState);
      ShowSipState();
      break;
    default:  // 4, 5 and unknown codes: nothing
      break;
  }
  // Keys, acknowledgements, device up and down: all change what the loop serves.
  WakeUiLoop();
}

void CFrameCore::OnPhoneReport(std::uintptr_t wParam) {
  {
    StateGuard guard(StateLock);
    HandleReport(static_cast<int>((wParam >> 16) & 0xFF), static_cast<int>((wParam >> 8) & 0xFF), false);
  }
  WakeUiLoop();
}

}  // namespace tl
