/*
 * Connects property sheet pages to C++ objects. Describe puts the object's address in the page's
 * lParam, WM_INITDIALOG moves it into the dialog's DWLP_USER slot, and later messages are routed
 * to the object found there. The object must therefore stay at the same address for as long as the
 * sheet can create or use its page.
 */
#include "gui/dialog_page_win.h"

#include "platform/win32/win32_platform.h"

namespace tl::gui {

// The program's resource module (a resource library when start-up loaded
// one), else the executable's.
HINSTANCE ResourceInstance() { return ResourceModule ? ResourceModule : GetModuleHandleW(nullptr); }

PROPSHEETPAGEW DialogPage::Describe() {
  PROPSHEETPAGEW page = {};
  page.dwSize = sizeof page;
  page.dwFlags = PSP_DEFAULT;
  page.hInstance = ResourceInstance();
  page.pszTemplate = MAKEINTRESOURCEW(templateId_);
  page.pfnDlgProc = DialogProc;
  page.lParam = reinterpret_cast<LPARAM>(this);
  return page;
}

INT_PTR CALLBACK DialogPage::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has run; dialogs receive some messages before it, hence the checks
  // below.
  DialogPage* page = reinterpret_cast<DialogPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      page = reinterpret_cast<DialogPage*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
      SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
      page->hwnd_ = hwnd;
      return page->OnInitDialog();
    }
    case WM_COMMAND:
      if (page) page->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_NOTIFY:
      if (page) page->OnNotify(reinterpret_cast<NMHDR*>(lParam));
      return FALSE;
    case WM_DESTROY:
      if (page) page->hwnd_ = nullptr;
      return FALSE;
  }
  return FALSE;
}

}  // namespace tl::gui
