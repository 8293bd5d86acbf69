// The phone page: LCD contrast, ring tone file, standby picture, start with
// Windows, start Skype, and the Synchronous key mode.
#include <windows.h>
#include <commdlg.h>
#include <cderr.h>

#include <vector>

#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "settings/page_logic.h"
#include "settings/pages_win.h"
#include "settings/volume_steps.h"

namespace tl {

namespace {
// Loaded through SheetText without a language offset, so the id is the same in each language.
constexpr unsigned IDS_APP_TITLE = 57344;

// The temporary title string lives until MessageBoxW returns, so its pointer stays valid while the
// box is open.
void NameTooLong() {
  MessageBoxW(reinterpret_cast<HWND>(App.MainWindow), L"Name too long!",
              reinterpret_cast<LPCWSTR>(SheetText(IDS_APP_TITLE).c_str()), MB_OK | MB_ICONEXCLAMATION);
}
}  // namespace

// The text and check box wrappers are local, bound anew for each exchange. The slider is a member
// because OnInitDialog and OnNotify use it directly, which requires an earlier exchange.
void CPageSetPhone::DoDataExchange(bool save) {
  gui::Control ringer, logo;
  gui::CheckBox syn, autoRun, runWithSkype;
  ringer.Attach(hwnd_, IDC_PHONE_RINGER);
  logo.Attach(hwnd_, IDC_PHONE_LOGO);
  syn.Attach(hwnd_, IDC_PHONE_SYNCHRONOUS);
  autoRun.Attach(hwnd_, IDC_PHONE_AUTORUN);
  runWithSkype.Attach(hwnd_, IDC_PHONE_RUN_WITH_SKYPE);
  m_sliderContrast.Attach(hwnd_, IDC_PHONE_CONTRAST);
  if (save) {
    m_strRinger = ringer.Text();
    m_strLogo = logo.Text();
    m_bSynchronous = syn.Checked();
    m_bAutoRun = autoRun.Checked();
    m_bRunWithSkype = runWithSkype.Checked();
  } else {
    ringer.SetText(m_strRinger);
    logo.SetText(m_strLogo);
    syn.SetCheck(m_bSynchronous);
    autoRun.SetCheck(m_bAutoRun);
    runWithSkype.SetCheck(m_bRunWithSkype);
  }
}

BOOL CPageSetPhone::OnInitDialog() {
  DialogPage::OnInitDialog();
  m_pChooser = nullptr;
  m_sliderContrast.SetRangeMax(8, true);
  PhoneSettings s = LoadPhoneSettings();
  m_strRinger = s.ringer;
  m_strLogo = s.logo;
  m_bSynchronous = s.synchronous;
  m_bAutoRun = s.autoRun;
  m_bRunWithSkype = s.runWithSkype;
  // Must follow LoadPhoneSettings, which updates App.ContrastLevel.
  m_sliderContrast.SetPos(ContrastSliderPosition(App.ContrastLevel, App.ContrastLow), true);
  // Comes after the members are filled, as it copies them to the controls.
  UpdateData(false);
  // Relabel has no check of its own for index -1, which would turn id 10167 into 10067.
  if (App.LanguageIndex != -1) Relabel();
  return TRUE;
}

void CPageSetPhone::Relabel() {
  if (!HasWindow()) return;
  const struct {
    int id;
    // Each control is paired with its string id because the ids do not follow the order of the
    // controls.
    unsigned base;
  } labels[] = {{IDC_PHONE_RINGER_LABEL, 10167}, {IDC_PHONE_AUTORUN, 10168},  {IDC_PHONE_LOGO_LABEL, 10179},
                {IDC_PHONE_RUN_WITH_SKYPE, 10180}, {IDC_PHONE_CONTRAST_LABEL, 10178}, {IDC_PHONE_SYNCHRONOUS, 10181}};
  for (const auto& l : labels) {
    gui::Control c;
    c.Attach(hwnd_, l.id);
    c.SetText(SheetLocalText(l.base));
  }
}

// At most one chooser is open, shared by both "..." buttons. It is modal to
// the hidden frame, not to the sheet, so the sheet stays usable meanwhile.
void CPageSetPhone::Browse(bool ringer) {
  // The chooser dispatches messages while it is open, so a click on either button can enter this
  // method again.
  if (m_pChooser) return;
  const Chooser which = ringer ? Chooser::Ringer : Chooser::Logo;
  // Zero-filled because the dialog takes the buffer's contents as the initial file name. At 1024
  // characters it is well above the 200 limit, so moderately long paths still reach
  // AcceptChosenFile and are refused there.
  std::vector<wchar_t> file(1024, 0);
  OPENFILENAMEW ofn = {};
  m_pChooser = &ofn;
  std::u16string folder;
  if (!ChooserFolder(which, &folder)) {
    NameTooLong();
  } else {
    // A filter is a list of pairs, description then pattern, ended by an extra NUL, which the
    // literal's own terminator supplies.
    static const wchar_t kWav[] = L"*.wav\0*.wav\0";
    static const wchar_t kBmp[] = L"*.bmp\0*.bmp\0";
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = reinterpret_cast<HWND>(App.MainWindow);
    ofn.lpstrFilter = ringer ? kWav : kBmp;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    // Counted in characters, not bytes.
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = reinterpret_cast<LPCWSTR>(folder.c_str());
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER;
    Trace("SETTINGS: file chooser in %s\n", Utf16ToUtf8(folder).c_str());
    // A zero return means either cancel or failure; CommDlgExtendedError gives 0 for a cancel,
    // which is passed over silently.
    if (GetOpenFileNameW(&ofn)) {
      std::u16string path(reinterpret_cast<const char16_t*>(file.data()));
      if (!AcceptChosenFile(which, path)) {
        NameTooLong();
      } else {
        (ringer ? m_strRinger : m_strLogo) = path;
        // Rewrites all the page's fields, not only the path. The check boxes keep their state
        // because each click has already been read into its member.
        UpdateData(false);
      }
    } else if (DWORD error = CommDlgExtendedError()) {
      // FNERR_BUFFERTOOSMALL and the like: a path far beyond any limit.
      Trace("SETTINGS: file chooser failed (%lu)\n", static_cast<unsigned long>(error));
      if (error == FNERR_BUFFERTOOSMALL) NameTooLong();
    }
  }
  // Reached on every path. An early return above would leave a pointer to a dead local and block
  // both buttons from then on.
  m_pChooser = nullptr;
}

void CPageSetPhone::OnCommand(int id, int code, HWND) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDC_PHONE_RINGER_BROWSE: Browse(true); break;
    case IDC_PHONE_LOGO_BROWSE: Browse(false); break;
    case IDC_PHONE_SYNCHRONOUS:
      UpdateData(true);
      // The new mode goes to the frame when a target is set; this handler does not write it to the
      // registry.
      if (m_pFrameSyn) *m_pFrameSyn = m_bSynchronous;
      break;
    case IDC_PHONE_AUTORUN:
      // The member still holds the state before the click until this read.
      UpdateData(true);
      ApplyAutoRun(m_bAutoRun);
      break;
    case IDC_PHONE_RUN_WITH_SKYPE:
      UpdateData(true);
      ApplyRunWithSkype(m_bRunWithSkype);
      break;
  }
}

void CPageSetPhone::OnNotify(NMHDR* header) {
  if (header->idFrom == IDC_PHONE_CONTRAST && header->code == NM_RELEASEDCAPTURE) {
    // The slider is read directly, so this does not depend on the exchange that follows.
    ApplyContrastSlider(m_sliderContrast.Pos());
    UpdateData(true);
  }
}

}  // namespace tl
