// The LCD canvas: characters rasterised with the system font, icon files from
// the logo folder, and the standby logo converted from a 24-bit BMP.
// Everything here runs on the UI loop thread with StateLock held.
#pragma once

#include <cstdint>

namespace tl {

// Byte offset of narrow cell c of text line n (1..3).
constexpr int CellOffset(int line, int cell) { return 256 * line + 8 * cell; }

// A character with this code or above is wide (two cells).
constexpr char16_t kWideFrom = 384;

void DrawChar(int offset, const char16_t* text, bool highlight, bool wide);
// Draws three strings into text lines 1..3; strings shorter than 16 are padded
// with spaces in the caller's buffer (which must hold 16 units and a zero).
void DrawTextLines(char16_t* line1, char16_t* line2, char16_t* line3);
void DrawIcon(int kind, int page, int column);
void DrawStatusIcon(int status, int page);
void UploadLogo();

// Icon kinds (DrawIcon).
enum IconKind {
  ICON_ONLINE = 1, ICON_OFFLINE = 2, ICON_LEAVE = 3, ICON_BUSY = 4, ICON_NO_INTERRUPT = 5,
  ICON_SKYPEME = 6, ICON_CALLING = 7, ICON_HOLD = 8, ICON_BE_CALLED = 9, ICON_DIAL = 10,
  ICON_NO_RESPONSE = 11, ICON_CALLING2 = 12, ICON_MULTI_CALL = 13, ICON_FRIEND_LIST = 14,
  ICON_TALK_STATUS = 15, ICON_DIAL_STATUS = 16, ICON_SKYPE = 17, ICON_MIC_ON = 18,
  ICON_MIC_MUTED = 19, ICON_VOLUME = 20, ICON_VOLUME_LEVEL = 21, ICON_VOLUME_BAR = 22,
  ICON_CONCEAL = 23, ICON_INVALIDATE = 24, ICON_CONTRAST = 25,
};

// The file name of an icon kind ("online.obj" for unknown kinds).
const char16_t* IconFileName(int kind);

}  // namespace tl
