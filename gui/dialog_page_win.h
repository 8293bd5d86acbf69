// A property page built from a dialog template, in the framework's manner:
// the page gets its window (and runs OnInitDialog) when it first becomes
// active; DoDataExchange moves values between members and controls.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace tl::gui {

// The module that holds dialogs, strings and icons: the program's own, or a
// resource library that start-up loaded in its place.
HINSTANCE ResourceInstance();

class DialogPage {
 public:
  explicit DialogPage(int templateId) : templateId_(templateId) {}
  virtual ~DialogPage() = default;
  DialogPage(const DialogPage&) = delete;
  DialogPage& operator=(const DialogPage&) = delete;

  int TemplateId() const { return templateId_; }
  HWND Hwnd() const { return hwnd_; }
  bool HasWindow() const { return hwnd_ != nullptr && IsWindow(hwnd_); }
  // The page record for PropertySheetW.
  PROPSHEETPAGEW Describe();
  // UpdateData of the framework: save = true moves controls into members.
  void UpdateData(bool save) {
    if (HasWindow()) DoDataExchange(save);
  }

 protected:
  // The base initialisation moves the members into the controls.
  virtual BOOL OnInitDialog() {
    DoDataExchange(false);
    return TRUE;
  }
  virtual void DoDataExchange(bool save) {}
  virtual void OnCommand(int id, int code, HWND control) {}
  virtual void OnNotify(NMHDR* header) {}

  HWND hwnd_ = nullptr;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  int templateId_;
};

}  // namespace tl::gui
