/*
 * Wraps dialog controls as thin objects that turn each call into a window message. Attach looks
 * the handle up once, and the other methods work on that handle. Without a window, setters do
 * nothing and getters return an empty text, 0 or -1, so a page can run on a template that lacks a
 * control. Selection and content live in the window itself, not in these objects. Radio groups
 * keep only their first button and walk the sibling windows each time.
 */
#include "gui/controls_win.h"

#include <commctrl.h>

#include <vector>

namespace tl::gui {

namespace {
// Valid because wchar_t is 16 bits on Windows. The pointer belongs to s, so it must not be kept
// after s changes or goes away.
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

std::u16string TextOf(HWND hwnd) {
  if (!hwnd) return std::u16string();
  int n = GetWindowTextLengthW(hwnd);
  // One more than the length for the terminator. The vector starts zeroed, so the text reads as
  // empty if nothing is copied.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(n) + 1);
  GetWindowTextW(hwnd, buffer.data(), n + 1);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}
}  // namespace

// The id is kept even when the lookup fails, so Id() still tells which control was asked for.
void Control::Attach(HWND dialog, int id) {
  id_ = id;
  hwnd_ = dialog ? GetDlgItem(dialog, id) : nullptr;
}

void Control::SetText(const std::u16string& text) {
  if (hwnd_) SetWindowTextW(hwnd_, W(text));
}

std::u16string Control::Text() const { return TextOf(hwnd_); }

void Control::Show(bool show) {
  if (hwnd_) ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE);
}

void Slider::SetRange(int minimum, int maximum, bool redraw) {
  if (!hwnd_) return;
  // The minimum is sent without a repaint; the maximum that follows does the single redraw.
  SendMessageW(hwnd_, TBM_SETRANGEMIN, FALSE, minimum);
  SendMessageW(hwnd_, TBM_SETRANGEMAX, redraw, maximum);
}

void Slider::SetRangeMax(int maximum, bool redraw) {
  if (hwnd_) SendMessageW(hwnd_, TBM_SETRANGEMAX, redraw, maximum);
}

void Slider::SetPos(int position, bool redraw) {
  if (hwnd_) SendMessageW(hwnd_, TBM_SETPOS, redraw, position);
}

int Slider::Pos() const { return hwnd_ ? static_cast<int>(SendMessageW(hwnd_, TBM_GETPOS, 0, 0)) : 0; }

void ComboBox::ResetContent() {
  if (hwnd_) SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
}

int ComboBox::AddString(const std::u16string& text) {
  return hwnd_ ? static_cast<int>(SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(text)))) : -1;
}

int ComboBox::Count() const { return hwnd_ ? static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)) : 0; }

// CB_ERR is -1, so no selection and no window look the same to the caller.
int ComboBox::CurSel() const { return hwnd_ ? static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)) : -1; }

std::u16string ComboBox::ItemText(int index) const {
  if (!hwnd_) return std::u16string();
  LRESULT n = SendMessageW(hwnd_, CB_GETLBTEXTLEN, index, 0);
  // An index out of range ends here; CB_ERR plus one would otherwise size the buffer at zero.
  if (n == CB_ERR) return std::u16string();
  std::vector<wchar_t> buffer(static_cast<std::size_t>(n) + 1);
  SendMessageW(hwnd_, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

std::u16string ComboBox::SelectedText() const {
  int sel = CurSel();
  return sel < 0 ? std::u16string() : ItemText(sel);
}

int ComboBox::SelectString(int startAfter, const std::u16string& text) {
  if (!hwnd_) return -1;
  return static_cast<int>(SendMessageW(hwnd_, CB_SELECTSTRING, startAfter, reinterpret_cast<LPARAM>(W(text))));
}

void ListBox::ResetContent() {
  if (hwnd_) SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
}

int ListBox::AddString(const std::u16string& text) {
  return hwnd_ ? static_cast<int>(SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(text)))) : -1;
}

int ListBox::CurSel() const { return hwnd_ ? static_cast<int>(SendMessageW(hwnd_, LB_GETCURSEL, 0, 0)) : -1; }

// Selects the first entry after startAfter, wrapping round, that begins with text, case ignored;
// -1 searches from the top.
int ListBox::SelectString(int startAfter, const std::u16string& text) {
  if (!hwnd_) return -1;
  return static_cast<int>(SendMessageW(hwnd_, LB_SELECTSTRING, startAfter, reinterpret_cast<LPARAM>(W(text))));
}

// The comparison binds before the conditional, so an indeterminate box counts as 0.
int CheckBox::Checked() const {
  return hwnd_ && SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void CheckBox::SetCheck(int checked) {
  if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

namespace {
bool IsRadio(HWND hwnd) {
  LRESULT code = SendMessageW(hwnd, WM_GETDLGCODE, 0, 0);
  return (code & DLGC_RADIOBUTTON) != 0;
}

// Calls f with each radio button and its index until f returns false. Other controls are skipped
// without using up an index: radio, label, radio gives 0 and 1. A null first makes no calls.
template <class F>
void ForEachRadio(HWND first, F f) {
  int index = 0;
  for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
    // The first button carries WS_GROUP itself, so it is exempt from the test that ends the group.
    if (h != first && (GetWindowLongW(h, GWL_STYLE) & WS_GROUP)) break;
    if (!IsRadio(h)) continue;
    if (!f(h, index++)) break;
  }
}
}  // namespace

void RadioGroup::Attach(HWND dialog, int firstId) { first_ = dialog ? GetDlgItem(dialog, firstId) : nullptr; }

// The last checked button, as the framework's radio exchange counts: a click
// unchecks only the visible, enabled buttons of the group, so a hidden one
// that was checked stays checked ahead of the one just clicked.
int RadioGroup::Value() const {
  int value = -1;
  ForEachRadio(first_, [&](HWND h, int index) {
    // Later hits overwrite earlier ones: with buttons 0 and 2 checked the value is 2.
    if (SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    return true;
  });
  return value;
}

// Sets every button, hidden ones included, so no old check is left for Value to find; -1 clears
// the whole group.
void RadioGroup::SetValue(int index) {
  ForEachRadio(first_, [&](HWND h, int i) {
    SendMessageW(h, BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
    return true;
  });
}

}  // namespace tl::gui
