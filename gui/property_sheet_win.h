// A modeless property sheet (PropertySheetW with PSH_MODELESS) whose pages
// are DialogPage objects. The window is created hidden; the sheet's own
// window procedure is subclassed so that the derived class can take the
// system commands and the buttons' commands.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "gui/dialog_page_win.h"

namespace tl::gui {

class PropertySheetWindow {
 public:
  PropertySheetWindow() = default;
  virtual ~PropertySheetWindow() = default;
  PropertySheetWindow(const PropertySheetWindow&) = delete;
  PropertySheetWindow& operator=(const PropertySheetWindow&) = delete;

  // Pages are shown in the order they were added.
  void AddPage(DialogPage* page) { pages_.push_back(page); }
  const std::vector<DialogPage*>& Pages() const { return pages_; }

  // Creates the window, hidden, with no owner. False when it cannot be made.
  bool Create(const std::u16string& caption, HICON icon);
  HWND Hwnd() const { return hwnd_; }
  bool HasWindow() const { return hwnd_ != nullptr && IsWindow(hwnd_); }
  void Show(int command) {
    if (HasWindow()) ShowWindow(hwnd_, command);
  }
  bool SetActivePage(DialogPage* page);
  HWND TabControl() const;
  // For the main thread's message loop: the derived PreTranslateMessage,
  // then the sheet's dialog navigation. True when the message was consumed.
  bool TranslateForSheet(MSG* msg);

 protected:
  virtual void OnInitDialog() {}
  // Return true when handled (the sheet's own processing is skipped).
  virtual bool OnSysCommand(WPARAM command) { return false; }
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam) { return false; }
  virtual bool PreTranslateMessage(MSG* msg) { return false; }
  bool IsInSheet(HWND hwnd) const { return HasWindow() && (hwnd == hwnd_ || IsChild(hwnd_, hwnd)); }

  std::vector<DialogPage*> pages_;
  HWND hwnd_ = nullptr;

 private:
  static int CALLBACK SheetCallback(HWND hwnd, UINT message, LPARAM lParam);
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  WNDPROC baseProc_ = nullptr;
};

}  // namespace tl::gui
