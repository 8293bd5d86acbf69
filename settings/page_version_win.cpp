// The version page: the software version (fixed in the template) and the
// handset's firmware version.
#include "app/shared_state.h"
#include "core/text.h"
#include "res/version.h"
#include "settings/page_logic.h"
#include "settings/pages_win.h"

namespace tl {

// Shows the firmware version and keeps its text in a member, so a report can be stored whether or
// not the page is part of the sheet. The exchange copies that text to the control, and the labels
// follow the language once one is set.
void CPageGetVersion::DoDataExchange(bool save) {
  gui::Static firmware;
  firmware.Attach(hwnd_, IDC_VERSION_FIRMWARE);
  if (save)
    m_strFirmware = firmware.Text();
  else
    firmware.SetText(m_strFirmware);
}

BOOL CPageGetVersion::OnInitDialog() {
  DialogPage::OnInitDialog();
  // The build's full version (1.4.1.N) under the version the page always
  // showed, so that a report can name the exact build.
  gui::Static build;
  build.Attach(hwnd_, IDC_VERSION_BUILD);
  build.SetText(Widen(TAVELINK_FILE_VERSION_TEXT));
  if (App.LanguageIndex != -1) Relabel();
  return TRUE;
}

void CPageGetVersion::Relabel() {
  if (!HasWindow()) return;
  gui::Control software, firmware;
  software.Attach(hwnd_, IDC_VERSION_SOFTWARE_LABEL);
  firmware.Attach(hwnd_, IDC_VERSION_FIRMWARE_LABEL);
  software.SetText(SheetLocalText(10176));
  firmware.SetText(SheetLocalText(10177));
}

void CPageGetVersion::SetFirmwareVersion(const char* firmware) {
  // Must precede the exchange, which copies this member into the control.
  m_strFirmware = FirmwareText(firmware);
  UpdateData(false);
}

}  // namespace tl
