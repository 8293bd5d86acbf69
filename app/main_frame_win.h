// CMainFrame: the hidden tray frame. One pop-up tool window that is never
// shown; it owns the tray icon and menu, and every worker thread and the
// handset library report to it with WM_PHONE_EVENT.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "app/dispatcher.h"
#include "app/tray_icons.h"
#include "gui/window_win.h"

namespace tl {

constexpr UINT WM_TRAY_NOTIFY = WM_USER + 103;
constexpr UINT kTrayIconId = 1;
constexpr wchar_t kFrameClassName[] = L"TavelinkTrayFrame";
// Posted by a second start of the program to the running one's frame: the
// running copy shows its settings sheet.
constexpr wchar_t kShowSettingsMessage[] = L"TavelinkShowSettings";

// The first NOTIFYICONDATAW layout (152 bytes in a 32-bit build, 168 in the
// 64-bit test build): the record every shell version accepts.
struct NotifyIconDataV1 {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[64];
};
#ifdef _WIN64
constexpr size_t kNotifyIconDataV1Size = 168;
#else
constexpr size_t kNotifyIconDataV1Size = 152;
#endif
static_assert(sizeof(NotifyIconDataV1) == kNotifyIconDataV1Size, "first NOTIFYICONDATAW layout");
static_assert(NOTIFYICONDATAW_V1_SIZE == kNotifyIconDataV1Size, "first NOTIFYICONDATAW layout");

// The tray icons as the frame loads them: the small-icon size of the
// resource module's icon.
class TrayIconLoader : public IIconLoader {
 public:
  std::uintptr_t Load(unsigned id) override;
  void Destroy(std::uintptr_t icon) override;
};

class CMainFrame : public gui::Window, public CFrameCore {
 public:
  // Frame construction: single-instance guard (a second copy ends here with
  // status 1), ProgramFolder, mixer object, icon, tray record, settings sheet.
  CMainFrame();
  // Creates the hidden window (WM_CREATE runs frame creation).
  bool CreateFrame();

  // Tray operations.
  void SetTrayIcon(UINT iconId);
  void SetTrayTip(const char16_t* text);
  BOOL AddTrayIcon();
  void UpdateTrayIcon();
  void LoadTrayMenu(UINT menuId);
  // The first start's balloon (NIF_INFO) from the added icon.
  void ShowFirstRunBalloon();
  // NIN_BALLOONUSERCLICK: the step the balloon names.
  void OnBalloonClick();

  std::uintptr_t m_pSheet = 0;  // the settings sheet's window once built
  HICON m_hIcon = nullptr;
  NotifyIconDataV1 m_nid = {};
  BOOL m_bIconAdded = FALSE;
  gui::Menu m_menu;
  UINT m_nDefaultItem = 0;
  // Owns the icons that m_nid.hIcon shows: one handle per picture.
  TrayIconLoader m_iconLoader;
  TrayIconSet m_trayIcons{&m_iconLoader};

 protected:
  const gui::MessageEntry* Messages() const override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The five tray mouse handlers, with the cursor in screen coordinates.
  virtual void OnTrayLButtonDown(POINT pt);
  virtual void OnTrayLButtonDblClk(POINT pt);
  virtual void OnTrayRButtonDown(POINT pt);
  virtual void OnTrayRButtonDblClk(POINT pt);
  virtual void OnTrayMouseMove(POINT pt);

  // CFrameCore actions.
  void SetTrayState(TrayState state) override;
  void RefreshAudioPage(bool full) override;
  void ShowFirmware(const char* firmware) override;
  void ShowMute() override;
  void ShowSipState() override;
  void ReplaceMixer() override;
  std::uintptr_t StartUiLoop() override;
  void StartDeviceWait() override;

 private:
  LRESULT OnCreate(WPARAM, LPARAM);
  LRESULT OnSetting(WPARAM, LPARAM);
  LRESULT OnAccount(WPARAM, LPARAM);
  LRESULT OnDebug(WPARAM, LPARAM);
  LRESULT OnPhoneEventMessage(WPARAM, LPARAM);
  LRESULT OnPhoneReportMessage(WPARAM, LPARAM);
  LRESULT OnTrayNotify(WPARAM, LPARAM);
  LRESULT OnExit(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnLanguage(WPARAM, LPARAM);
  LRESULT OnInitMenuPopup(WPARAM, LPARAM);
  LRESULT OnAbout(WPARAM, LPARAM);

  UINT taskbarCreated_ = 0;
  UINT showSettings_ = 0;
};

}  // namespace tl
