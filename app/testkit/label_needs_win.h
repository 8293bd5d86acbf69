// The room a control's label needs, measured in the process that owns the
// control (its font is that process's): shared by the settings host's page
// check and the installer wizard's (window_fit.cpp), so that both hold
// their texts to one rule.
#pragma once

#include <windows.h>

// The room a label's text needs in its control, drawn in the control's
// font: a static's text wrapped at the control's width, a button's on one
// line with its check box or frame beside it. (0, 0) for a control whose
// text is not a label (lists, edits, sliders) or that has none.
inline SIZE LabelNeeds(HWND child, const wchar_t* cls, RECT client) {
  SIZE need = {0, 0};
  wchar_t text[512] = {};
  if (GetWindowTextW(child, text, 511) <= 0) return need;
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  const bool isStatic = lstrcmpiW(cls, L"Static") == 0 && (style & SS_TYPEMASK) <= SS_RIGHT;
  const LONG type = style & BS_TYPEMASK;
  const bool isButton = lstrcmpiW(cls, L"Button") == 0 && type != BS_OWNERDRAW;
  if (!isStatic && !isButton) return need;
  HDC dc = GetDC(child);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc, &tm);
  RECT r = {0, 0, client.right, 0};
  UINT format = DT_CALCRECT | (isStatic ? DT_WORDBREAK : DT_SINGLELINE);
  if (isStatic && (style & SS_NOPREFIX)) format |= DT_NOPREFIX;
  DrawTextW(dc, text, -1, &r, format);
  SelectObject(dc, old);
  ReleaseDC(child, dc);
  need.cx = r.right;
  need.cy = r.bottom;
  if (isButton) {
    switch (type) {
      case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE: case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        // The box is as high as a menu check mark, with a gap of half a
        // character before the text.
        need.cx += GetSystemMetrics(SM_CXMENUCHECK) + tm.tmAveCharWidth / 2;
        break;
      case BS_GROUPBOX:
        need.cx += 2 * tm.tmAveCharWidth;  // the frame's corner on either side of the title
        break;
      default:
        need.cx += 2 * GetSystemMetrics(SM_CXEDGE);  // the push button's frame
        break;
    }
  }
  return need;
}
