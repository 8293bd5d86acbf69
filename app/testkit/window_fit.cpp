// WindowFit.dll: loaded into a wizard's process by WindowTexts.exe --fit
// (a WH_GETMESSAGE hook on the wizard's thread), where the controls' fonts
// are. On the registered message "Tavelink.WindowFit", posted to the
// wizard's top-level window with the asking window in wParam, it measures
// every visible control and sends the lines back as WM_COPYDATA:
//   "ctrl ID X Y W H CLASS needs NW NH in PW PH TEXT"
// X Y W H: the control in its parent's client area, PW PH: that area's size,
// NW NH: the room its text needs (label_needs_win.h; a one-line edit field:
// its text on one line inside its margins and frame).
#include <windows.h>

#include <string>

#include "app/testkit/label_needs_win.h"

namespace {

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

SIZE FieldNeeds(HWND field, RECT client) {
  SIZE need = {0, 0};
  if (GetWindowLongW(field, GWL_STYLE) & ES_MULTILINE) return need;
  wchar_t text[512] = {};
  GetWindowTextW(field, text, 511);
  HDC dc = GetDC(field);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc, &tm);
  RECT r = {0, 0, 0, 0};
  DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(field, dc);
  RECT outer;
  GetWindowRect(field, &outer);
  const LRESULT margins = SendMessageW(field, EM_GETMARGINS, 0, 0);
  const LONG frameX = (outer.right - outer.left) - client.right, frameY = (outer.bottom - outer.top) - client.bottom;
  need.cx = r.right + LOWORD(margins) + HIWORD(margins) + frameX;
  need.cy = tm.tmHeight + frameY;
  return need;
}

BOOL CALLBACK AddControl(HWND child, LPARAM out) {
  if (!IsWindowVisible(child)) return TRUE;
  HWND parent = GetParent(child);
  RECT r, client, area;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  GetClientRect(child, &client);
  GetClientRect(parent, &area);
  wchar_t cls[64] = {}, text[512] = {};
  GetClassNameW(child, cls, 64);
  GetWindowTextW(child, text, 511);
  const SIZE need = lstrcmpiW(cls, L"Edit") == 0 ? FieldNeeds(child, client) : LabelNeeds(child, cls, client);
  char line[160];
  wsprintfA(line, "ctrl %d %ld %ld %ld %ld ", GetDlgCtrlID(child), r.left, r.top, r.right - r.left, r.bottom - r.top);
  auto* s = reinterpret_cast<std::string*>(out);
  *s += line + Utf8(cls);
  wsprintfA(line, " needs %ld %ld in %ld %ld ", need.cx, need.cy, area.right, area.bottom);
  *s += line + Utf8(text) + "\n";
  return TRUE;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK FitHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT ask = RegisterWindowMessageW(L"Tavelink.WindowFit");
  auto* msg = reinterpret_cast<MSG*>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && msg && msg->message == ask) {
    std::string lines;
    EnumChildWindows(msg->hwnd, AddControl, reinterpret_cast<LPARAM>(&lines));
    lines += "end\n";
    COPYDATASTRUCT data = {};
    data.cbData = static_cast<DWORD>(lines.size());
    data.lpData = lines.data();
    DWORD_PTR result = 0;
    SendMessageTimeoutW(reinterpret_cast<HWND>(msg->wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(msg->hwnd),
                        reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &result);
    msg->message = WM_NULL;  // nothing for the wizard itself
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
