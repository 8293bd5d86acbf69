// SettingsHost.exe: the settings sheet on its own, for the Wine tests of the
// sheet and its pages. A hidden window of class "TavelinkSettingsHost" stands
// in for the tray frame; requests arrive as WM_APP + 1 (wParam = request,
// lParam = argument), posted for example with testing/PostMessage.exe:
//   1 show the sheet            2 volume up          3 volume down
//   4 contrast = lParam, then the contrast service   5 MicOn = lParam, then the mute service
//   6 language switch to lParam 7 handset arrival    8 handset removal
//   9 firmware report "1.2.03"  10 print the state   11 exit
//   12 print the layout of the visible controls
//   13 trace the mixer's change notifications ("HOST: volume changed")
//   14 select page lParam and print its controls against its client area, with
//      the room each label's text needs
//   15 the SIP bridge's state line number lParam of kSipLines, as the parser
//      takes it, then the account page told
//   16 the bridge INI's PasswordDpapi decrypted for this user, printed
//      ("HOST: unprotected <hex of the UTF-8>", or "failed")
// Skype commands are traced ("SENDMESSAGE: ...") as if Skype were attached.
// skype_state.h names a status that <windows.h> defines as a macro.
#include "skype/skype_state.h"

#include <windows.h>
#include <commctrl.h>
#include <wincrypt.h>
#include <mmsystem.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/frame_services.h"
#include "app/shared_state.h"
#include "audio/audio_state.h"
#include "audio/handset_volume.h"
#include "config/registry_key.h"
#include "config/settings.h"
#include "core/text.h"
#include "core/trace.h"
#include "handset/handset_state.h"
#include "platform/win32/mixer_api_win.h"
#include "platform/win32/win32_platform.h"
#include "app/testkit/label_needs_win.h"
#include "settings/account_logic.h"
#include "settings/settings_sheet.h"
#include "skype/notifications.h"
#include "settings/settings_win.h"
#include "ui/ui_state.h"

namespace {

int g_syn = tl::cfg::kDefaultSyn;

const char16_t* const kSipLines[] = {u"SIPSTATE STARTING", u"SIPSTATE REFUSED alice@example.org 403",
                                     u"SIPSTATE REGISTERED alice@example.org", u"SIPSTATE NOSOUND"};

// Request 16: the stored blob, decrypted as the bridge will decrypt it.
void PrintUnprotected() {
  using namespace tl;
  const std::u16string path = BridgeIniPath();
  HANDLE f = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  std::string text;
  if (f != INVALID_HANDLE_VALUE) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(f);
  }
  std::vector<std::uint8_t> blob;
  DATA_BLOB in = {}, out = {};
  if (Base64Decode(ReadAccountSection(text).passwordDpapi, &blob) && !blob.empty()) {
    in.cbData = static_cast<DWORD>(blob.size());
    in.pbData = blob.data();
  }
  if (!in.cbData || !CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    Trace("HOST: unprotected failed\n");
    return;
  }
  std::string hex;
  char two[3];
  for (DWORD i = 0; i < out.cbData; ++i) {
    std::snprintf(two, sizeof two, "%02x", out.pbData[i]);
    hex += two;
  }
  LocalFree(out.pbData);
  Trace("HOST: unprotected %s\n", hex.c_str());
}

void PrintState() {
  using namespace tl;
  HWND sheet = reinterpret_cast<HWND>(SettingsWindow());
  int page = -1;
  if (sheet)
    if (HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0)))
      page = static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
  CHandsetVolume* mixer = CurrentHandsetVolume();
  Trace("STATE: visible=%d page=%d syn=%d contrast=%d contrastRequest=%d uiState=%d volumeLevel=%d micOn=%d "
        "incoming=%d keyPress=%d keyToneOn=%d keyToneRequest=%d buzz=%u,%u,%u volume=%d device=\"%s\" "
        "logo=\"%s\"\n",
        sheet && IsWindowVisible(sheet) ? 1 : 0, page, g_syn, static_cast<int>(App.ContrastLevel),
        static_cast<int>(Handset.ContrastRequest), static_cast<int>(Ui.UiState),
        static_cast<int>(Ui.VolumeLevel), static_cast<int>(App.MicOn), static_cast<int>(Handset.Incoming_Ring),
        static_cast<int>(Handset.KeyPress_Ring), static_cast<int>(Handset.KeyToneOn),
        static_cast<int>(Handset.KeyToneRequest), static_cast<unsigned>(Handset.Buzz_Freq),
        static_cast<unsigned>(Handset.Buzz_Freq1), static_cast<unsigned>(Handset.Buzz_Time.load()),
        mixer ? mixer->GetVolume() : -1, Utf16ToUtf8(Audio.HandsetAudioDevice).c_str(),
        Utf16ToUtf8(Display.LogoPath).c_str());
}

BOOL CALLBACK PrintControl(HWND child, LPARAM origin) {
  if (!IsWindowVisible(child)) return TRUE;
  const RECT* o = reinterpret_cast<const RECT*>(origin);
  RECT r;
  GetWindowRect(child, &r);
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  // The control's state: a button's check, a trackbar's position, a list's
  // selected entry, or the text.
  std::wstring value;
  wchar_t text[512] = {};
  if (lstrcmpiW(cls, L"Button") == 0) {
    value = std::to_wstring(SendMessageW(child, BM_GETCHECK, 0, 0));
  } else if (lstrcmpiW(cls, TRACKBAR_CLASSW) == 0) {
    RECT thumb = {};
    SendMessageW(child, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    value = std::to_wstring(SendMessageW(child, TBM_GETPOS, 0, 0)) + L":" +
            std::to_wstring((thumb.left + thumb.right) / 2) + L":" + std::to_wstring((thumb.top + thumb.bottom) / 2);
  } else if (lstrcmpiW(cls, L"ComboBox") == 0) {
    LRESULT sel = SendMessageW(child, CB_GETCURSEL, 0, 0);
    if (sel >= 0 && SendMessageW(child, CB_GETLBTEXTLEN, sel, 0) < 511)
      SendMessageW(child, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text));
    value = std::to_wstring(SendMessageW(child, CB_GETCOUNT, 0, 0)) + L":" +
            std::to_wstring(SendMessageW(child, CB_GETITEMHEIGHT, 0, 0)) + L":" + text;
  } else {
    GetWindowTextW(child, text, 511);
    value = text;
  }
  wchar_t caption[512] = {};
  GetWindowTextW(child, caption, 511);
  tl::Trace("LAYOUT: ctrl %d %ld %ld %ld %ld %s \"%s\" \"%s\"\n", GetDlgCtrlID(child), r.left - o->left,
            r.top - o->top, r.right - r.left, r.bottom - r.top,
            tl::Utf16ToUtf8(reinterpret_cast<const char16_t*>(cls)).c_str(),
            tl::Utf16ToUtf8(reinterpret_cast<const char16_t*>(value.c_str())).c_str(),
            tl::Utf16ToUtf8(reinterpret_cast<const char16_t*>(caption)).c_str());
  return TRUE;
}

// Visible controls of the sheet (the active page's and the sheet's own) and
// the tab items, in pixels from the sheet window's top left corner.
void PrintLayout() {
  using namespace tl;
  HWND sheet = reinterpret_cast<HWND>(SettingsWindow());
  if (!sheet) return;
  RECT s;
  GetWindowRect(sheet, &s);
  POINT client = {0, 0};
  ClientToScreen(sheet, &client);
  Trace("LAYOUT: sheet %ld %ld %ld %ld client %ld %ld\n", s.left, s.top, s.right - s.left, s.bottom - s.top,
        client.x - s.left, client.y - s.top);
  HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  int count = tab ? static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
  for (int i = 0; i < count; ++i) {
    RECT r;
    SendMessageW(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&r), 2);
    wchar_t text[256] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 255;
    SendMessageW(tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
    Trace("LAYOUT: tab %d %ld %ld %ld %ld \"%s\"\n", i, r.left - s.left, r.top - s.top, r.right - r.left,
          r.bottom - r.top, Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)).c_str());
  }
  EnumChildWindows(sheet, PrintControl, reinterpret_cast<LPARAM>(&s));
  Trace("LAYOUT: end\n");
}

BOOL CALLBACK PrintPageControl(HWND child, LPARAM page) {
  // The page's own controls only (a combo box's edit and list are its own).
  if (GetParent(child) != reinterpret_cast<HWND>(page) || !IsWindowVisible(child)) return TRUE;
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, reinterpret_cast<HWND>(page), reinterpret_cast<POINT*>(&r), 2);
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  RECT client;
  GetClientRect(child, &client);
  const SIZE need = LabelNeeds(child, cls, client);
  tl::Trace("PAGE: ctrl %d %ld %ld %ld %ld %s needs %ld %ld\n", GetDlgCtrlID(child), r.left, r.top, r.right - r.left,
            r.bottom - r.top, tl::Utf16ToUtf8(reinterpret_cast<const char16_t*>(cls)).c_str(), need.cx, need.cy);
  return TRUE;
}

// Page `index` made the active one, its client area, and its visible
// controls in pixels from that area's top left corner.
void PrintPage(int index) {
  using namespace tl;
  HWND sheet = reinterpret_cast<HWND>(SettingsWindow());
  if (!sheet) return;
  SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
  HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  if (!page) return;
  RECT client;
  GetClientRect(page, &client);
  Trace("PAGE: %d client %ld %ld\n", index, client.right, client.bottom);
  EnumChildWindows(page, PrintPageControl, reinterpret_cast<LPARAM>(page));
  Trace("PAGE: end\n");
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace tl;
  if (message == WM_COPYDATA) return 1;  // the stand-in for Skype takes every command
  if (message != WM_APP + 1) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (wParam) {
    case 1: SettingsShow(); break;
    case 2: FrameServices->VolumeUp(); break;
    case 3: FrameServices->VolumeDown(); break;
    case 4:
      App.ContrastLevel = static_cast<std::int32_t>(lParam);
      FrameServices->ShowContrast();
      break;
    case 5:
      App.MicOn = static_cast<std::uint8_t>(lParam);
      FrameServices->ShowMute();
      break;
    case 6: {
      App.LanguageIndex = static_cast<std::int16_t>(lParam);
      CRegistryKey key;
      if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
        key.WriteDword(cfg::kValueLanguage, static_cast<std::uint32_t>(lParam));
      SettingsRelabel();
      break;
    }
    case 7:
      SettingsAudioRefresh(true);
      CreateHandsetVolume();
      break;
    case 8:
      SettingsAudioRefresh(false);
      CreateHandsetVolume();
      break;
    case 9: SettingsSetFirmware("1.2.03 "); break;
    case 10: PrintState(); break;
    case 11: PostQuitMessage(0); break;
    case 12: PrintLayout(); break;
    case 14: PrintPage(static_cast<int>(lParam)); break;
    case 15:
      if (lParam >= 0 && lParam < static_cast<LPARAM>(sizeof kSipLines / sizeof kSipLines[0])) {
        {
          StateGuard guard(StateLock);
          ParseNotification(kSipLines[lParam]);
        }
        SettingsSipStateChanged();
      }
      break;
    case 16: PrintUnprotected(); break;
    case 13:
      // A callback that reports the mixer's change notifications.
      if (CHandsetVolume* mixer = CurrentHandsetVolume())
        mixer->SetChangeCallback(
            [](std::uint32_t volume, std::uint32_t value) { Trace("HOST: volume changed %u %u\n", volume, value); },
            13);
      break;
  }
  Trace("HOST: done %u\n", static_cast<unsigned>(wParam));
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  using namespace tl;
  InstallWin32Platform();
  Sys.mixer = Win32MixerApi();
  ResourceModule = instance;

  WNDCLASSW wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"TavelinkSettingsHost";
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"Settings host", WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, instance, nullptr);
  App.MainWindow = reinterpret_cast<WindowHandle>(frame);
  SetPhoneEventWindow(App.MainWindow);
  Api.SkypeWindow = reinterpret_cast<WindowHandle>(frame);

  // As the frame does: program folder from the registry or the current
  // directory, the stored language and Synchronous setting.
  {
    CRegistryKey key;
    if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) {
      std::u16string folder;
      key.ReadString(cfg::kValueTavelinkPath, &folder);
      if (!folder.empty()) TextCopy(App.ProgramFolder, folder);
    }
  }
  if (App.ProgramFolder[0] == 0) TextCopy(App.ProgramFolder, Sys.files->CurrentDirectory());
  // Wine keeps the wave-output line's volume in the process's audio session,
  // which has channels only while a stream of the process is open: the host
  // holds one so that the volume it sets can be read back.
  CreateHandsetVolume();
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  HWAVEOUT wave = nullptr;
  MMRESULT waveResult = waveOutOpen(&wave, CurrentHandsetVolume()->m_uMixerId, &format, 0, 0, CALLBACK_NULL);
  Trace("HOST: wave stream %s\n", waveResult == MMSYSERR_NOERROR ? "open" : "not open");
  SettingsCreate(&g_syn);
  {
    CRegistryKey key;
    std::uint32_t syn = cfg::kDefaultSyn, language = cfg::kDefaultLanguage;
    if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) {
      key.ReadDword(cfg::kValueSyn, &syn);
      key.ReadDword(cfg::kValueLanguage, &language);
    }
    g_syn = static_cast<int>(syn);
    App.LanguageIndex = static_cast<std::int16_t>(language & 0xFFFF);
  }
  FrameServices = SettingsFrameServices();
  for (unsigned id = 0; id < Sys.mixer->DeviceCount(); ++id) {
    char16_t name[32] = {};
    Sys.mixer->DeviceName(id, name);
    Trace("HOST: mixer %u \"%s\"\n", id, Utf16ToUtf8(name).c_str());
  }
  Trace("HOST: ready sheet=%d mixers=%u device=\"%s\" notify-window=%d\n", SettingsWindow() != 0 ? 1 : 0,
        Sys.mixer->DeviceCount(), Utf16ToUtf8(Audio.HandsetAudioDevice).c_str(),
        FindWindowW(L"Wave Output Volume Msg Wnd Class", L"Wave Output Volume Msg Wnd") != nullptr ? 1 : 0);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (SettingsPreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  Trace("HOST: exit syn=%d\n", g_syn);
  return 0;
}
