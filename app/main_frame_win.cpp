#include "app/main_frame_win.h"

#include <shellapi.h>

#include "app/first_run.h"
#include "app/own_entries.h"
#include "app/frame_services.h"
#include "app/phone_event.h"
#include "app/shared_state.h"
#include "app/tray_tip.h"
#include "app/watchers.h"
#include "audio/handset_volume.h"
#include "config/ini_reader.h"
#include "config/program_folder.h"
#include "config/registry_key.h"
#include "config/settings.h"
#include "res/version.h"
#include "settings/account_logic.h"
#include "core/text.h"
#include "core/trace.h"
#include "kelvaro/kelvaro.h"
#include "platform/win32/win32_platform.h"
#include "res/resource.h"
#include "settings/settings_sheet.h"
#include "skype/transport.h"
#include "ui/keys.h"
#include "ui/ui_loop.h"

namespace tl {

namespace {

// Fixed text rather than a string resource, so it is the same in every language.
constexpr char16_t kStartTip[] = u"DISCONNECT";

std::string Narrow(const char16_t* s) { return Utf16ToUtf8(s); }

void ApiThreadBody() { SkypeApiThread(); }
void UiThreadBody() { UiLoopThread(); }

// IDCANCEL also covers Esc and the close box, which the dialog manager turns into that command.
// TRUE for WM_INITDIALOG lets it set the initial focus.
INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// ------------------------------------------------------------ construction
CMainFrame::CMainFrame() {
  // A second copy of the program ends here, before any window exists; the
  // running copy is asked to show its settings sheet, so that starting the
  // program again is never met with nothing.
  if (CountOwnInstances()) {
    Trace("FRAME: another copy is running\n");
    const UINT show = RegisterWindowMessageW(kShowSettingsMessage);
    HWND running = FindWindowW(kFrameClassName, nullptr);
    if (running && show) {
      // The running copy may bring its sheet to the front.
      DWORD process = 0;
      GetWindowThreadProcessId(running, &process);
      AllowSetForegroundWindow(process);
      PostMessageW(running, show, 0, 0);
      Trace("FRAME: asked the running copy to show its settings\n");
    }
    ExitProcess(1);
  }

  std::u16string folder;
  {
    CRegistryKey key;
    if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) key.ReadString(cfg::kValueTavelinkPath, &folder);
  }
  // An old all-users uninstaller may have deleted this install's entries.
  RestoreTavelinkPath(&folder);
  const ProgramFolderChoice choice = ChooseProgramFolder(folder);
  if (choice.fromExecutable)
    Trace("FRAME: no TavelinkCFG.ini in the current folder %s; using the program's own folder\n",
          Narrow(Sys.files->CurrentDirectory().c_str()).c_str());
  TextCopy(App.ProgramFolder, choice.folder);
  Trace("FRAME: ProgramFolder=%s\n", Narrow(App.ProgramFolder).c_str());
  RestoreAutoRun();

  m_pMixer = CreateHandsetVolume();

  m_hIcon = LoadIconW(ResourceModule, MAKEINTRESOURCEW(IDR_MAINFRAME));
  m_nid.cbSize = NOTIFYICONDATAW_V1_SIZE;
  m_nid.uFlags = NIF_MESSAGE;
  m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
  m_bIconAdded = FALSE;
  m_nDefaultItem = 0;

  // The sheet's phone page sets m_nSyn directly when its box changes.
  SettingsCreate(&m_nSyn);
  m_pSheet = SettingsWindow();

  m_hApiThread = 0;
  m_hUiThread = 0;
  m_bPhoneConnected = 0;
  TextCopy(reinterpret_cast<char16_t*>(m_nid.szTip), 64, u"");
}

// WS_VISIBLE is left out, so the window stays hidden, and the tool-window style keeps it off the
// taskbar. OnCreate has run to its end, including its wait for the shell, before this returns.
bool CMainFrame::CreateFrame() {
  gui::CreateArgs args;
  args.className = kFrameClassName;
  args.title = L"Tavelink";
  args.style = WS_POPUP;
  args.exStyle = WS_EX_TOOLWINDOW;
  args.icon = m_hIcon;
  return Create(args);
}

// -------------------------------------------------------------- creation
LRESULT CMainFrame::OnCreate(WPARAM, LPARAM) {
  LoadKeyTable();
  FrameServices = SettingsFrameServices();

  App.MainWindow = FromHwnd(Hwnd());
  SetPhoneEventWindow(App.MainWindow);
  Sys.handset->StartSendMessage(App.MainWindow);

  int vid = IniReadInt(App.ProgramFolder, cfg::kSectionPhoneSet, cfg::kKeyVid, cfg::kDefaultVid);
  int pid = IniReadInt(App.ProgramFolder, cfg::kSectionPhoneSet, cfg::kKeyPid, cfg::kDefaultPid);
  Trace("FRAME: VID=%d PID=%d\n", vid, pid);
  Sys.handset->SendID(vid, pid);

  // StateLock is a process-wide std::recursive_mutex, ready before main.

  m_nid.hWnd = Hwnd();
  m_nid.uID = kTrayIconId;

  const std::uint32_t runWithSkype = LoadStoredSettings();
  m_nMenuId = static_cast<std::uint16_t>(IDR_TRAY_MENU_BASE + App.LanguageIndex);
  LoadTrayMenu(m_nMenuId);
  Trace("FRAME: Syn=%d Language=%d RunWithSkype=%u\n", m_nSyn, static_cast<int>(App.LanguageIndex),
        static_cast<unsigned>(runWithSkype));

  SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  ApplyTrayState(TrayState::Start);

  if (IsSkypeRunning()) {
    App.SkypeRunning = 1;
    m_hApiThread = Sys.threads->Start(ApiThreadBody, kWorkerStack);
  } else {
    m_hApiThread = Sys.threads->Start(ApiThreadBody, kWorkerStack);
    if (runWithSkype == 1) StartSkypeLauncherThread();
    App.SkypeRunning = 0;
  }

  StartSkypeWatchThread();
  StartDeviceWaitThread();

  // The icon would be lost if it were added before the desktop shell runs.
  while (!IsShellRunning()) Sys.clock->SleepMs(100);
  AddTrayIcon();
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  showSettings_ = RegisterWindowMessageW(kShowSettingsMessage);
  Trace("FRAME: version %s\n", TAVELINK_FILE_VERSION_TEXT);
  if (m_bIconAdded && FirstRunDue()) ShowFirstRunBalloon();
  return 0;
}

void CMainFrame::ShowFirstRunBalloon() {
  // A record of the later layout for the balloon only: the icon's own record
  // (m_nid) keeps the first layout every shell takes.
  const FirstRunBalloon b = ComposeFirstRunBalloon(SettingsHasAccountPage(), App.LanguageIndex);
  NOTIFYICONDATAW info = {};
  info.cbSize = NOTIFYICONDATAW_V2_SIZE;
  info.hWnd = Hwnd();
  info.uID = kTrayIconId;
  info.uFlags = NIF_INFO;
  TextCopy(reinterpret_cast<char16_t*>(info.szInfoTitle), 64, b.title.c_str());
  TextCopy(reinterpret_cast<char16_t*>(info.szInfo), 256, b.text.c_str());
  info.uTimeout = 30000;
  info.dwInfoFlags = NIIF_INFO;
  const BOOL ok = Shell_NotifyIconW(NIM_MODIFY, &info);
  Trace("TRAY: first-run balloon %d \"%s\"\n", ok ? 1 : 0, Narrow(b.title.c_str()).c_str());
  // Once per user, shown or not: a shell without balloons would otherwise
  // be asked at every start.
  MarkFirstRunShown();
}

void CMainFrame::OnBalloonClick() {
  const BalloonStep step = FirstRunClickStep(SettingsHasAccountPage(), App.SkypeRunning == 1);
  Trace("TRAY: balloon click step=%d\n", static_cast<int>(step));
  switch (step) {
    case BalloonStep::AccountPage:
      OnAccount(0, 0);
      break;
    case BalloonStep::StartPeer:
      StartSkypeLauncherThread();
      break;
    case BalloonStep::SettingsSheet:
      OnSetting(0, 0);
      break;
  }
}

// ------------------------------------------------------------------ tray
std::uintptr_t TrayIconLoader::Load(unsigned id) {
  // Without LR_SHARED the icon belongs to the caller, so a loaded handle has to be given back
  // through Destroy. A failed load returns 0.
  HICON icon = static_cast<HICON>(LoadImageW(ResourceModule, MAKEINTRESOURCEW(id), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  if (icon) Trace("TRAY: icon %u loaded\n", id);
  return reinterpret_cast<std::uintptr_t>(icon);
}

void TrayIconLoader::Destroy(std::uintptr_t icon) { ::DestroyIcon(reinterpret_cast<HICON>(icon)); }

void CMainFrame::SetTrayIcon(UINT iconId) {
  // Loaded once per picture and kept: a state change only points the tray
  // record at the icon of the new state.
  HICON icon = reinterpret_cast<HICON>(m_trayIcons.Get(iconId));
  if (!icon) {
    Trace("TRAY: icon %u missing\n", iconId);
    return;  // the previous icon stays
  }
  m_nid.hIcon = icon;
  // The flag stays set, so an add after a shell restart carries the icon as well.
  m_nid.uFlags |= NIF_ICON;
}

void CMainFrame::SetTrayTip(const char16_t* text) {
  // szTip has room for 64 units including the terminator, so at most 63 are copied: a 70-character
  // tip loses its last 7. The cast works because WCHAR is 16 bits wide on Windows.
  TextCopy(reinterpret_cast<char16_t*>(m_nid.szTip), 64, text, 63);
  m_nid.uFlags |= NIF_TIP;
}

// FALSE means either that the icon is already there or that the shell refused it. The flag is set
// only on success, so a refused add can be tried again.
BOOL CMainFrame::AddTrayIcon() {
  if (m_bIconAdded) return FALSE;
  BOOL ok = Shell_NotifyIconW(NIM_ADD, reinterpret_cast<NOTIFYICONDATAW*>(&m_nid));
  if (ok) m_bIconAdded = TRUE;
  Trace("TRAY: added %d\n", ok ? 1 : 0);
  return ok;
}

// NIM_MODIFY needs an icon the shell already holds. Until then m_nid keeps the newest state, and
// the next add shows that.
void CMainFrame::UpdateTrayIcon() {
  if (m_bIconAdded) Shell_NotifyIconW(NIM_MODIFY, reinterpret_cast<NOTIFYICONDATAW*>(&m_nid));
}

void CMainFrame::LoadTrayMenu(UINT menuId) {
  bool ok = m_menu.Load(ResourceModule, menuId);
  // "SIP account..." only when the sheet has that page (the peer is the SIP
  // bridge); with Skype the menu is the three items it always was.
  if (ok && !SettingsHasAccountPage())
    if (HMENU popup = m_menu.SubMenu(0))
      if (DeleteMenu(popup, ID_TRAY_ACCOUNT, MF_BYCOMMAND)) Trace("FRAME: menu %u without the SIP account item\n", menuId);
  Trace("FRAME: menu %u %s\n", menuId, ok ? "loaded" : "missing");
}

void CMainFrame::SetTrayState(TrayState state) {
  UINT icon = IDI_TRAY_NO_HANDSET;
  std::u16string tip;
  const char* name = "start";
  unsigned base = 0;
  switch (state) {
    case TrayState::Start:
      tip = kStartTip;
      break;
    case TrayState::Connected:
      icon = IDI_TRAY_CONNECTED, base = IDS_TIP_CONNECTED, name = "connected";
      break;
    case TrayState::NoHandset:
      icon = IDI_TRAY_NO_HANDSET, base = IDS_TIP_NO_HANDSET, name = "no-handset";
      break;
    case TrayState::NoSkype:
      icon = IDI_TRAY_NO_SKYPE, base = IDS_TIP_NO_SKYPE, name = "no-skype";
      break;
  }
  if (base) tip = Sys.strings->Load(static_cast<unsigned>(App.LanguageIndex) * 100 + base);
  {
    // The SIP bridge's state follows the state's own text; with a real Skype
    // (no SIPSTATE ever) the text stays as it is.
    StateGuard guard(StateLock);
    tip = ComposeTrayTip(tip, Sip.Seen != 0, Sip.Word, Sip.Detail, App.LanguageIndex, SipCallPrivacyNow());
  }
  SetTrayIcon(icon);
  SetTrayTip(tip.c_str());
  UpdateTrayIcon();
  Trace("TRAY: state=%s icon=%u tip=%s\n", name, icon, Narrow(reinterpret_cast<char16_t*>(m_nid.szTip)).c_str());
}

LRESULT CMainFrame::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam != kTrayIconId) return 0;
  POINT pt = {};
  GetCursorPos(&pt);
  switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONDOWN:
      OnTrayLButtonDown(pt);
      break;
    case WM_LBUTTONDBLCLK:
      OnTrayLButtonDblClk(pt);
      break;
    case WM_RBUTTONDOWN:
    case WM_CONTEXTMENU:
      OnTrayRButtonDown(pt);
      break;
    case WM_RBUTTONDBLCLK:
      OnTrayRButtonDblClk(pt);
      break;
    case WM_MOUSEMOVE:
      OnTrayMouseMove(pt);
      break;
    case NIN_BALLOONUSERCLICK:
      OnBalloonClick();
      break;
    default:
      break;
  }
  return 0;
}

void CMainFrame::OnTrayLButtonDown(POINT) {}

void CMainFrame::OnTrayLButtonDblClk(POINT) { OnSetting(0, 0); }

void CMainFrame::OnTrayRButtonDown(POINT pt) {
  // Foreground first, so that the menu closes when the user clicks elsewhere.
  SetForegroundWindow(Hwnd());
  // TrackPopupMenu needs a popup, so the first submenu of the loaded menu is used. It is null when
  // the menu did not load, and then nothing opens.
  HMENU popup = m_menu.SubMenu(0);
  if (popup) {
    Trace("TRAY: menu open at %ld,%ld\n", static_cast<long>(pt.x), static_cast<long>(pt.y));
    // Blocks until the menu closes, but its inner loop keeps dispatching, so phone events are
    // still served. The chosen item arrives as an ordinary WM_COMMAND through the message table.
    TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, pt.x, pt.y, 0, Hwnd(), nullptr);
    // Lets the menu close properly when it was dismissed by a click elsewhere.
    PostMessageW(Hwnd(), WM_NULL, 0, 0);
    // TRUE selects by position, so 0 marks the first entry whatever its command id.
    SetMenuDefaultItem(popup, m_nDefaultItem, TRUE);
  }
}

void CMainFrame::OnTrayRButtonDblClk(POINT) {}

void CMainFrame::OnTrayMouseMove(POINT) {}

// --------------------------------------------------------------- commands
LRESULT CMainFrame::OnSetting(WPARAM, LPARAM) {
  Trace("FRAME: settings\n");
  SettingsShow();
  // Read again because showing the sheet may have built its window.
  m_pSheet = SettingsWindow();
  return 0;
}

LRESULT CMainFrame::OnAccount(WPARAM, LPARAM) {
  Trace("FRAME: account\n");
  SettingsShowAccount();
  m_pSheet = SettingsWindow();
  return 0;
}

LRESULT CMainFrame::OnDebug(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnTimer(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnExit(WPARAM, LPARAM) {
  RequestExit();
  Sys.clock->SleepMs(1000);  // the UI loop hands back the audio and closes the link
  StoreSettings();
  Trace("EXIT: Syn=%d Contrast=%d\n", m_nSyn, static_cast<int>(App.ContrastLevel));
  m_bIconAdded = FALSE;
  // The shell finds the icon by hWnd and uID, so it is removed while the window still exists;
  // otherwise a dead icon could linger in the tray.
  Shell_NotifyIconW(NIM_DELETE, reinterpret_cast<NOTIFYICONDATAW*>(&m_nid));
  Destroy();
  Trace("EXIT: done\n");
  // Done here because ExitProcess does not return to wWinMain.
  ReleaseTimerResolution();
  // At once: the worker threads are still running and must not see static
  // storage torn down under them.
  ExitProcess(0);
}

LRESULT CMainFrame::OnLanguage(WPARAM wParam, LPARAM) {
  UINT menuId = 0;
  switch (LOWORD(wParam)) {
    case ID_LANGUAGE_ENGLISH: menuId = IDR_TRAY_MENU_EN; break;
    case ID_LANGUAGE_SIMPLIFIED: menuId = IDR_TRAY_MENU_SC; break;
    case ID_LANGUAGE_TRADITIONAL: menuId = IDR_TRAY_MENU_TC; break;
    case ID_LANGUAGE_JAPANESE: menuId = IDR_TRAY_MENU_JA; break;
    default: return 0;
  }
  m_nMenuId = static_cast<std::uint16_t>(menuId);
  LoadTrayMenu(m_nMenuId);
  // The index is the menu id's distance from IDR_TRAY_MENU_BASE, so the menu ids must keep their
  // spacing: Japanese has to stay at base + 6 to give index 6.
  App.LanguageIndex = static_cast<std::int16_t>(m_nMenuId - IDR_TRAY_MENU_BASE);
  {
    // Written at once because StoreSettings does not save the language. If the key cannot be
    // opened, the choice lasts only for this run.
    CRegistryKey key;
    if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
      key.WriteDword(cfg::kValueLanguage, static_cast<std::uint32_t>(App.LanguageIndex));
  }
  Trace("FRAME: language %d\n", static_cast<int>(App.LanguageIndex));
  // Relabels every page that has a window, then the sheet's own captions;
  // a closed sheet stays closed.
  SettingsRelabel();
  return 0;
}

// Runs before a popup is shown and derives the check marks from m_nMenuId, so a freshly loaded
// menu needs no marking of its own.
LRESULT CMainFrame::OnInitMenuPopup(WPARAM wParam, LPARAM) {
  HMENU menu = reinterpret_cast<HMENU>(wParam);
  static const struct {
    UINT command, menuId;
  } languages[] = {{ID_LANGUAGE_ENGLISH, IDR_TRAY_MENU_EN},
                   {ID_LANGUAGE_SIMPLIFIED, IDR_TRAY_MENU_SC},
                   {ID_LANGUAGE_TRADITIONAL, IDR_TRAY_MENU_TC},
                   {ID_LANGUAGE_JAPANESE, IDR_TRAY_MENU_JA}};
  for (const auto& l : languages) {
    // CheckMenuItem returns -1 when this popup has no such command, so a popup without the
    // language items passes through unchanged and untraced.
    DWORD was = CheckMenuItem(menu, l.command, MF_BYCOMMAND | (m_nMenuId == l.menuId ? MF_CHECKED : MF_UNCHECKED));
    if (was != static_cast<DWORD>(-1) && m_nMenuId == l.menuId) Trace("TRAY: checked %u\n", l.command);
  }
  // The older menus' item without a handler.
  EnableMenuItem(menu, ID_TRAY_OLD_ITEM, MF_BYCOMMAND | MF_GRAYED);
  return 0;
}

LRESULT CMainFrame::OnAbout(WPARAM, LPARAM) {
  // Modal: returns once AboutProc ends the dialog, while the dialog's own loop keeps dispatching
  // the frame's messages.
  DialogBoxParamW(ResourceModule, MAKEINTRESOURCEW(IDD_ABOUTBOX), Hwnd(), AboutProc, 0);
  return 0;
}

// ------------------------------------------------------------ dispatcher
// The library posts the codes of its C header; the dispatcher reads them as
// PhoneEvent values.
static_assert(EVENT_INPUT_REPORT == KELVARO_EVENT_INPUT, "the library's input-report event");
static_assert(EVENT_DEVICE_DOWN == KELVARO_EVENT_GONE, "the library's device-gone event");

LRESULT CMainFrame::OnPhoneEventMessage(WPARAM, LPARAM lParam) {
  OnPhoneEvent(static_cast<long>(lParam));
  return 0;
}

// OnPhoneReport unpacks wParam: 0x00020100, for instance, gives type 2 and data byte 1.
LRESULT CMainFrame::OnPhoneReportMessage(WPARAM wParam, LPARAM) {
  OnPhoneReport(wParam);
  return 0;
}

void CMainFrame::RefreshAudioPage(bool full) { SettingsAudioRefresh(full); }

// Called with StateLock held, so nothing here may wait for a thread that needs the lock. The text
// is m_szFirmware: six characters from the report, then a space and the terminator.
void CMainFrame::ShowFirmware(const char* firmware) {
  Trace("FRAME: firmware \"%s\"\n", firmware);
  SettingsSetFirmware(firmware);
}

void CMainFrame::ShowSipState() { SettingsSipStateChanged(); }

void CMainFrame::ShowMute() {
  // Null until OnCreate installs the services.
  if (FrameServices) FrameServices->ShowMute();
}

// Runs on both device up and device down. The previous object is released, so do not keep copies
// of the old m_pMixer.
void CMainFrame::ReplaceMixer() { m_pMixer = CreateHandsetVolume(); }

// The result goes into m_hUiThread; a 0 there makes the next DeviceUp try again.
std::uintptr_t CMainFrame::StartUiLoop() { return Sys.threads->Start(UiThreadBody, kUiLoopStack); }

void CMainFrame::StartDeviceWait() { StartDeviceWaitThread(); }

// --------------------------------------------------------- message table
const gui::MessageEntry* CMainFrame::Messages() const {
  static const gui::MessageEntry table[] = {
      TL_ON_MESSAGE(WM_CREATE, &CMainFrame::OnCreate),
      TL_ON_COMMAND(ID_TRAY_SETTING, &CMainFrame::OnSetting),
      TL_ON_COMMAND(ID_TRAY_ACCOUNT, &CMainFrame::OnAccount),
      TL_ON_COMMAND(ID_TRAY_DEBUG, &CMainFrame::OnDebug),
      TL_ON_MESSAGE(WM_PHONE_EVENT, &CMainFrame::OnPhoneEventMessage),
      TL_ON_MESSAGE(WM_PHONE_REPORT, &CMainFrame::OnPhoneReportMessage),
      TL_ON_MESSAGE(WM_TRAY_NOTIFY, &CMainFrame::OnTrayNotify),
      TL_ON_COMMAND(ID_TRAY_EXIT, &CMainFrame::OnExit),
      TL_ON_MESSAGE(WM_TIMER, &CMainFrame::OnTimer),
      TL_ON_MESSAGE(WM_INITMENUPOPUP, &CMainFrame::OnInitMenuPopup),
      TL_ON_COMMAND(ID_LANGUAGE_ENGLISH, &CMainFrame::OnLanguage),
      TL_ON_COMMAND(ID_LANGUAGE_SIMPLIFIED, &CMainFrame::OnLanguage),
      TL_ON_COMMAND(ID_LANGUAGE_TRADITIONAL, &CMainFrame::OnLanguage),
      TL_ON_COMMAND(ID_LANGUAGE_JAPANESE, &CMainFrame::OnLanguage),
      TL_ON_COMMAND(ID_APP_ABOUT, &CMainFrame::OnAbout),
      TL_END_MESSAGES,
  };
  return table;
}

LRESULT CMainFrame::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The shell restarted: its new taskbar has none of the old icons. A
  // stale entry (a broadcast without a real restart) is removed first, so
  // that the add cannot fail on it.
  if (taskbarCreated_ != 0 && message == taskbarCreated_) {
    Shell_NotifyIconW(NIM_DELETE, reinterpret_cast<NOTIFYICONDATAW*>(&m_nid));
    m_bIconAdded = FALSE;
    AddTrayIcon();
    return 0;
  }
  if (showSettings_ != 0 && message == showSettings_) {
    Trace("FRAME: shown for a second start\n");
    OnSetting(0, 0);
    if (HWND sheet = reinterpret_cast<HWND>(SettingsWindow())) SetForegroundWindow(sheet);
    return 0;
  }
  return gui::Window::WndProc(message, wParam, lParam);
}

}  // namespace tl
