// The settings sheet CPageParent, the frame's access to it, and the product's
// frame services.
#include <windows.h>
#include <commctrl.h>

#include "app/frame_services.h"
#include "app/shared_state.h"
#include "audio/handset_volume.h"
#include "core/trace.h"
#include "settings/page_logic.h"
#include "settings/pages_win.h"
#include "settings/settings_sheet.h"
#include "settings/settings_win.h"
#include "settings/volume_steps.h"
#include "ui/ui_loop.h"

namespace tl {

// ------------------------------------------------------------ CPageParent

CPageParent::CPageParent(bool audio, bool phone, bool ringing, bool version, bool account, int* frameSyn)
    : m_pagePhone(frameSyn),
      m_bAudio(audio),
      m_bPhone(phone),
      m_bRinging(ringing),
      m_bVersion(version),
      m_bAccount(account) {
  m_hIcon = LoadIconW(gui::ResourceInstance(), MAKEINTRESOURCEW(128));
  if (m_bAudio) AddPage(&m_pageAudio);
  if (m_bPhone) AddPage(&m_pagePhone);
  if (m_bRinging) AddPage(&m_pageRinging);
  if (m_bVersion) AddPage(&m_pageVersion);
  if (m_bAccount) AddPage(&m_pageAccount);
}

bool CPageParent::CreateWindowHidden() { return Create(SheetText(IDS_SHEET_CAPTION), m_hIcon); }

void CPageParent::OnInitDialog() {
  if (HWND help = GetDlgItem(hwnd_, IDHELP)) ShowWindow(help, SW_HIDE);
  if (m_hIcon) {
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  }
  RelabelTabs();
}

void CPageParent::RelabelTabs() {
  if (App.LanguageIndex == -1) return;
  HWND tab = TabControl();
  if (!tab) return;
  const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count && static_cast<std::size_t>(i) < pages_.size(); ++i) {
    gui::DialogPage* page = pages_[i];
    unsigned base = page == &m_pageAudio     ? IDS_TAB_AUDIO
                    : page == &m_pagePhone   ? IDS_TAB_PHONE
                    : page == &m_pageRinging ? IDS_TAB_RINGING
                    : page == &m_pageAccount ? IDS_TAB_ACCOUNT
                                             : IDS_TAB_VERSION;
    std::u16string title = SheetLocalText(base).substr(0, 255);
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<LPWSTR>(title.data());
    SendMessageW(tab, TCM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  // Shorter titles leave the old tabs' pixels behind otherwise.
  InvalidateRect(tab, nullptr, TRUE);
}

// Every way of closing the sheet only hides it: the close command, the
// buttons' commands (Enter, Escape, the space bar on a focused button).
bool CPageParent::OnSysCommand(WPARAM command) {
  if ((command & 0xFFF0) != SC_CLOSE) return false;
  Hide();
  return true;
}

bool CPageParent::OnCommand(WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  if (id != IDOK && id != IDCANCEL) return false;
  Hide();
  return true;
}

bool CPageParent::PreTranslateMessage(MSG* msg) {
  // A mouse release on OK or Cancel: the button never sees it, so no OK or
  // Cancel processing takes place.
  if (msg->message == WM_LBUTTONUP &&
      (msg->hwnd == GetDlgItem(hwnd_, IDOK) || msg->hwnd == GetDlgItem(hwnd_, IDCANCEL))) {
    // The button took the mouse at the press; give it back and un-push it.
    SendMessageW(msg->hwnd, BM_SETSTATE, FALSE, 0);
    if (GetCapture() == msg->hwnd) ReleaseCapture();
    Hide();
    return true;
  }
  // Alt+C and Alt+K, as any key message whose code upper-cases to C or K
  // (NumPad 3 and NumPad + too).
  if (msg->message >= WM_KEYDOWN && msg->message <= 0x108 && GetKeyState(VK_MENU) < 0) {
    WPARAM c = msg->wParam;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == 'C' || c == 'K') {
      Hide();
      return true;
    }
  }
  return false;
}

// --------------------------------------------------------- frame's access

namespace {

CPageParent* g_sheet = nullptr;

class SheetFrameServices : public IFrameServices {
 public:
  void ShowContrast() override {
    if (!SettingsPrepare()) return;
    CPageSetPhone* phone = g_sheet->Phone();
    if (!phone) return;
    g_sheet->SetActivePage(phone);
    phone->SetContrastSlider(ContrastSliderPosition(App.ContrastLevel, App.ContrastLow));
    phone->UpdateData(false);
  }
  void VolumeUp() override { Step(StepVolumeUp); }
  void VolumeDown() override { Step(StepVolumeDown); }
  void ShowMute() override {
    if (!SettingsPrepare()) return;
    CPageSetAudio* audio = g_sheet->Audio();
    if (!audio) return;
    g_sheet->SetActivePage(audio);
    audio->SetMuteBox(1 - App.MicOn);
    audio->UpdateData(false);
  }

 private:
  static void Step(VolumeStep (*step)(CHandsetVolume*)) {
    SettingsPrepare();
    VolumeStep s = step(CurrentHandsetVolume());
    if (g_sheet)
      if (CPageSetAudio* audio = g_sheet->Audio(); audio && audio->HasWindow()) audio->SetVolumeSlider(s.slider);
    ShowVolume(s.level);
  }
};

}  // namespace

void SettingsCreate(int* frameSyn) {
  if (g_sheet) return;
  InitCommonControls();
  const PageSet pages = ReadPageSet();
  g_sheet = new CPageParent(pages.audio, pages.phone, pages.ringing, pages.version, PeerIsBridge(), frameSyn);
  if (!g_sheet->CreateWindowHidden())
    Trace("SETTINGS: the settings sheet window could not be created (error %lu)\n",
          static_cast<unsigned long>(GetLastError()));
}

bool SettingsPrepare() {
  if (!g_sheet) return false;
  if (g_sheet->HasWindow()) return true;
  if (g_sheet->CreateWindowHidden()) return true;
  Trace("SETTINGS: the settings sheet window could not be created (error %lu)\n",
        static_cast<unsigned long>(GetLastError()));
  return false;
}

namespace {

// Every page that has a window, in tab order, then the tabs. A page without
// a window relabels itself when it is first opened.
void RelabelAll() {
  if (CPageSetAudio* p = g_sheet->Audio(); p && p->HasWindow()) p->Relabel();
  if (CPageSetPhone* p = g_sheet->Phone(); p && p->HasWindow()) p->Relabel();
  if (CPageSetRinging* p = g_sheet->Ringing(); p && p->HasWindow()) p->Relabel();
  if (CPageGetVersion* p = g_sheet->Version(); p && p->HasWindow()) p->Relabel();
  if (CPageAccount* p = g_sheet->Account(); p && p->HasWindow()) p->Relabel();
  g_sheet->RelabelTabs();
}

}  // namespace

void SettingsShow() {
  if (!SettingsPrepare()) return;
  // The sheet window, and with it the first page, is made at frame
  // construction, before the stored language is read: that page and the
  // tabs still carry English texts. Showing brings them to the current
  // language.
  if (!IsWindowVisible(g_sheet->Hwnd()) && App.LanguageIndex != -1) RelabelAll();
  g_sheet->Show(SW_SHOW);
}

void SettingsRelabel() {
  if (!SettingsPrepare()) return;
  RelabelAll();
}

void SettingsAudioRefresh(bool full) {
  if (full) SettingsPrepare();
  if (!g_sheet) return;
  if (CPageSetAudio* audio = g_sheet->Audio()) audio->Refresh(full);
}

void SettingsSetFirmware(const char* firmware) {
  if (!g_sheet) return;
  SettingsPrepare();
  CPageGetVersion* version = g_sheet->Version();
  if (version) g_sheet->SetActivePage(version);
  g_sheet->VersionObject().SetFirmwareVersion(firmware);
  if (CPageSetAudio* audio = g_sheet->Audio()) g_sheet->SetActivePage(audio);
}

bool SettingsHasAccountPage() { return g_sheet && g_sheet->Account(); }

void SettingsShowAccount() {
  if (!SettingsPrepare()) return;
  CPageAccount* account = g_sheet->Account();
  if (!account) return;
  SettingsShow();
  g_sheet->SetActivePage(account);
  SetForegroundWindow(g_sheet->Hwnd());
  Trace("SETTINGS: account page shown\n");
}

void SettingsSipStateChanged() {
  if (!g_sheet) return;
  if (CPageAccount* account = g_sheet->Account(); account && account->HasWindow()) account->ShowState();
}

IFrameServices* SettingsFrameServices() {
  static SheetFrameServices services;
  return &services;
}

std::uintptr_t SettingsWindow() {
  return g_sheet && g_sheet->HasWindow() ? reinterpret_cast<std::uintptr_t>(g_sheet->Hwnd()) : 0;
}

bool SettingsPreTranslateMessage(MSG* msg) { return g_sheet && g_sheet->TranslateForSheet(msg); }

}  // namespace tl
