// The settings sheet CPageParent and its four pages (Win32).
#pragma once

#include <windows.h>

#include <string>

#include "config/settings.h"
#include "gui/controls_win.h"
#include "gui/dialog_page_win.h"
#include "gui/property_sheet_win.h"
#include "res/dialogs_resource.h"
#include "settings/account_logic.h"

namespace tl {

// Declares a property sheet that owns its pages by value and the pages themselves, each tied to
// one dialog template. A page moves values between members and controls in DoDataExchange and
// reacts to the user in its command and notify handlers. The public setters let the frame push in
// changes made elsewhere. A page can be part of the sheet and still have no window, so callers
// check or activate it first.
class CPageSetAudio : public gui::DialogPage {
 public:
  CPageSetAudio() : DialogPage(IDD_AUDIO_SETTING) {}
  void FillDeviceLists();
  void LoadSelections();
  void Refresh(bool full);
  void Relabel();
  // The frame services' access to the volume slider and the Mute box.
  void SetVolumeSlider(int position) { m_sliderVolume.SetPos(position, true); }
  // Changes only the member; the box follows at the next UpdateData(false).
  void SetMuteBox(int checked) { m_nMute = checked; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(bool save) override;
  void OnCommand(int id, int code, HWND control) override;
  void OnNotify(NMHDR* header) override;

 private:
  void SelectHandsetDevice();
  void SelectSoundMapper();
  gui::ComboBox m_listPlayback;  // 1108
  gui::ComboBox m_listRecord;    // 1109
  gui::ComboBox m_listRinger;    // 1113
  gui::ComboBox m_listOut;       // 1107
  gui::ComboBox m_listIn;        // 1112
  gui::Slider m_sliderVolume;    // 1103
  int m_nMute = 0;               // check box 1105
  gui::CheckBox m_checkMute;
};

class CPageSetPhone : public gui::DialogPage {
 public:
  explicit CPageSetPhone(int* frameSyn) : DialogPage(IDD_PHONE_SETTINGS), m_pFrameSyn(frameSyn) {}
  void Relabel();
  // Moves the control itself, so the page needs its window: ShowContrast activates the page before
  // calling this.
  void SetContrastSlider(int position) { m_sliderContrast.SetPos(position, true); }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(bool save) override;
  void OnCommand(int id, int code, HWND control) override;
  void OnNotify(NMHDR* header) override;

 private:
  void Browse(bool ringer);
  void* m_pChooser = nullptr;  // the open file chooser, or null
  std::u16string m_strRinger;
  std::u16string m_strLogo;
  int m_bSynchronous = cfg::kDefaultSyn;
  int m_bAutoRun = cfg::kDefaultAutorun;
  int m_bRunWithSkype = cfg::kDefaultRunWithSkype;
  gui::Slider m_sliderContrast;
  // Not owned: points at the frame's variable, which must outlive the page.
  int* m_pFrameSyn;
};

class CPageSetRinging : public gui::DialogPage {
 public:
  CPageSetRinging() : DialogPage(IDD_RINGING_SETTING) {}
  void Relabel();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(bool save) override;
  void OnCommand(int id, int code, HWND control) override;
  void OnNotify(NMHDR* header) override;

 private:
  gui::Slider m_sliderFreq;
  gui::Slider m_sliderFreq1;
  gui::Slider m_sliderTime;
  // Both defaults are replaced by the stored settings in OnInitDialog.
  int m_nIncomingRing = cfg::kDefaultIncomingRing;
  int m_nKeyPressRing = cfg::kDefaultKeyPressRing;
};

class CPageGetVersion : public gui::DialogPage {
 public:
  CPageGetVersion() : DialogPage(IDD_VERSION) {}
  void Relabel();
  void SetFirmwareVersion(const char* firmware);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(bool save) override;

 private:
  std::u16string m_strFirmware;
};

// Only in the sheet when [Peer] names the SIP bridge.
class CPageAccount : public gui::DialogPage {
 public:
  CPageAccount() : DialogPage(IDD_ACCOUNT) {}
  void Relabel();
  // The bridge's state line, from Sip (the frame calls it on every change).
  void ShowState();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(bool save) override;
  void OnCommand(int id, int code, HWND control) override;

 private:
  void Load();
  void Save();
  void FillChoices();
  void ShowMessage(unsigned base);
  std::u16string m_iniPath;
  AccountSettings m_stored;  // the fields; the password only as its stored blob
  unsigned m_message = 0;    // the base id of the message shown, 0 for none
};

class CPageParent : public gui::PropertySheetWindow {
 public:
  CPageParent(bool audio, bool phone, bool ringing, bool version, bool account, int* frameSyn);
  bool CreateWindowHidden();
  void RelabelTabs();
  // Pages that are part of the sheet, else null.
  CPageSetAudio* Audio() { return m_bAudio ? &m_pageAudio : nullptr; }
  CPageSetPhone* Phone() { return m_bPhone ? &m_pagePhone : nullptr; }
  CPageSetRinging* Ringing() { return m_bRinging ? &m_pageRinging : nullptr; }
  CPageGetVersion* Version() { return m_bVersion ? &m_pageVersion : nullptr; }
  CPageAccount* Account() { return m_bAccount ? &m_pageAccount : nullptr; }
  // The version page object, in the sheet or not (it keeps the firmware text).
  CPageGetVersion& VersionObject() { return m_pageVersion; }
  void Hide() { Show(SW_HIDE); }

 protected:
  void OnInitDialog() override;
  // Masks the low four bits, which Windows uses itself, before comparing: 0xF063 becomes 0xF060,
  // SC_CLOSE.
  bool OnSysCommand(WPARAM command) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Letters are upper-cased by subtracting 0x20, which also turns NumPad 3 (0x63) into C (0x43).
  bool PreTranslateMessage(MSG* msg) override;

 private:
  HICON m_hIcon = nullptr;
  CPageSetAudio m_pageAudio;
  CPageSetPhone m_pagePhone;
  CPageSetRinging m_pageRinging;
  CPageGetVersion m_pageVersion;
  CPageAccount m_pageAccount;
  bool m_bAudio, m_bPhone, m_bRinging, m_bVersion, m_bAccount;
};

}  // namespace tl
