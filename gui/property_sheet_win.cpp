/*
 * Builds a modeless property sheet and ties its window to an object. While PropertySheetW runs
 * inside Create, SheetCallback stores the object as a window property and swaps in SubclassProc.
 * From then on SubclassProc offers system commands and WM_COMMAND to the derived class and passes
 * everything left unhandled to the original procedure. The main loop calls TranslateForSheet so
 * that keyboard navigation works.
 */
#include "gui/property_sheet_win.h"

namespace tl::gui {

namespace {
// The sheet being created: PropertySheetW's callback carries no user data,
// and creation runs on the main thread only.
PropertySheetWindow* g_creating = nullptr;
constexpr wchar_t kSheetProp[] = L"TavelinkSheet";
}  // namespace

bool PropertySheetWindow::Create(const std::u16string& caption, HICON icon) {
  if (HasWindow()) return true;
  hwnd_ = nullptr;
  std::vector<PROPSHEETPAGEW> records;
  records.reserve(pages_.size());
  for (DialogPage* page : pages_) records.push_back(page->Describe());

  PROPSHEETHEADERW header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE | PSH_USECALLBACK | (icon ? PSH_USEHICON : 0);
  header.hwndParent = nullptr;
  header.hInstance = ResourceInstance();
  header.hIcon = icon;
  header.pszCaption = reinterpret_cast<LPCWSTR>(caption.c_str());
  header.nPages = static_cast<UINT>(records.size());
  header.nStartPage = 0;
  header.ppsp = records.data();
  header.pfnCallback = SheetCallback;

  g_creating = this;
  INT_PTR result = PropertySheetW(&header);
  g_creating = nullptr;
  if (result == 0 || result == -1 || !IsWindow(reinterpret_cast<HWND>(result))) {
    hwnd_ = nullptr;
    return false;
  }
  hwnd_ = reinterpret_cast<HWND>(result);
  ShowWindow(hwnd_, SW_HIDE);
  return true;
}

int CALLBACK PropertySheetWindow::SheetCallback(HWND hwnd, UINT message, LPARAM lParam) {
  if (message == PSCB_PRECREATE && lParam) {
    // Created hidden: the sheet appears only when it is shown.
    auto* words = reinterpret_cast<WORD*>(lParam);
    // In a DLGTEMPLATEEX the style follows version, signature, help id and extended style: 2 + 2 +
    // 4 + 4 = 12 bytes, or six WORDs. A plain DLGTEMPLATE begins with it.
    DWORD* style = (words[0] == 1 && words[1] == 0xFFFF) ? reinterpret_cast<DWORD*>(words + 6)  // DLGTEMPLATEEX
                                                         : reinterpret_cast<DWORD*>(words);
    *style &= ~static_cast<DWORD>(WS_VISIBLE);
  } else if (message == PSCB_INITIALIZED && g_creating) {
    PropertySheetWindow* sheet = g_creating;
    // Set before PropertySheetW returns, so OnInitDialog can already use the window. The property
    // must precede the subclassing, because SubclassProc finds the object through it.
    sheet->hwnd_ = hwnd;
    SetPropW(hwnd, kSheetProp, sheet);
    sheet->baseProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    sheet->OnInitDialog();
  }
  return 0;
}

LRESULT CALLBACK PropertySheetWindow::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* sheet = static_cast<PropertySheetWindow*>(GetPropW(hwnd, kSheetProp));
  if (!sheet) return DefWindowProcW(hwnd, message, wParam, lParam);
  WNDPROC base = sheet->baseProc_;
  switch (message) {
    case WM_SYSCOMMAND:
      if (sheet->OnSysCommand(wParam)) return 0;
      break;
    case WM_COMMAND:
      if (sheet->OnCommand(wParam, lParam)) return 0;
      break;
    case WM_NCDESTROY:
      // Last message of the window: the object lets go of it, so HasWindow turns false and Create
      // can build a new sheet. The saved base still gets the message below.
      RemovePropW(hwnd, kSheetProp);
      sheet->hwnd_ = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
      break;
  }
  return CallWindowProcW(base, hwnd, message, wParam, lParam);
}

bool PropertySheetWindow::SetActivePage(DialogPage* page) {
  if (!HasWindow()) return false;
  // Create made the records in pages_ order, so the index here is also the sheet's page index.
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page) return SendMessageW(hwnd_, PSM_SETCURSEL, i, 0) != 0;
  return false;
}

HWND PropertySheetWindow::TabControl() const {
  return HasWindow() ? reinterpret_cast<HWND>(SendMessageW(hwnd_, PSM_GETTABCONTROL, 0, 0)) : nullptr;
}

bool PropertySheetWindow::TranslateForSheet(MSG* msg) {
  if (!HasWindow() || !IsInSheet(msg->hwnd)) return false;
  // The derived class sees the message before dialog navigation can consume keys such as Tab.
  if (PreTranslateMessage(msg)) return true;
  return SendMessageW(hwnd_, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

}  // namespace tl::gui
