// One small class per dialog control: a window handle found by control id in
// a dialog, and the few messages the pages send to it.
#pragma once

#include <windows.h>

#include <string>

namespace tl::gui {

class Control {
 public:
  // Finds control `id` in `dialog`; IsValid is false when there is none.
  void Attach(HWND dialog, int id);
  bool IsValid() const { return hwnd_ != nullptr; }
  HWND Hwnd() const { return hwnd_; }
  int Id() const { return id_; }
  void SetText(const std::u16string& text);
  std::u16string Text() const;
  void Show(bool show);

 protected:
  HWND hwnd_ = nullptr;
  int id_ = 0;
};

class Static : public Control {};
class Button : public Control {};

// A trackbar.
class Slider : public Control {
 public:
  void SetRange(int minimum, int maximum, bool redraw = true);
  void SetRangeMax(int maximum, bool redraw = true);
  void SetPos(int position, bool redraw = true);
  int Pos() const;
};

// A drop-down list (CBS_DROPDOWNLIST).
class ComboBox : public Control {
 public:
  void ResetContent();
  int AddString(const std::u16string& text);
  int Count() const;
  int CurSel() const;
  std::u16string ItemText(int index) const;
  std::u16string SelectedText() const;  // empty when nothing is selected
  // CB_SELECTSTRING: the first entry after `startAfter` (wrapping) that begins
  // with `text`, case ignored; returns its index or -1 (selection unchanged).
  int SelectString(int startAfter, const std::u16string& text);
};

class ListBox : public Control {
 public:
  void ResetContent();
  int AddString(const std::u16string& text);
  int CurSel() const;
  int SelectString(int startAfter, const std::u16string& text);
};

class CheckBox : public Control {
 public:
  int Checked() const;  // 0 or 1
  void SetCheck(int checked);
};

// A group of radio buttons as the framework's radio data exchange sees it:
// from the first button (WS_GROUP) to the next control with WS_GROUP, in
// window order; the value is the index of the last checked button, -1 when none.
class RadioGroup {
 public:
  void Attach(HWND dialog, int firstId);
  int Value() const;
  void SetValue(int index);

 private:
  HWND first_ = nullptr;
};

}  // namespace tl::gui
