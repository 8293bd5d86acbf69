// The LCD canvas: characters, icons and the standby logo.
//
// The canvas is the display's own memory layout: 8 pages of 128 column bytes,
// bit b of a byte being row 8 * page + b, 1 dark. Characters come from the
// platform's glyph rasteriser as a 16 x 16 bitmap in rows; they are turned
// into column bytes here. Icons are 32-byte files already in column layout.
// Nothing read from a file is trusted to be the size it claims: a short or
// malformed file draws less, never out of bounds.
#include "handset/canvas.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "handset/handset_state.h"
#include "handset/protocol.h"
#include "platform/platform.h"
#include "ui/ui_state.h"

namespace tl {

namespace {

constexpr int kColumns = 128;
constexpr int kPages = 8;
constexpr int kRows = 64;

// Writes one canvas byte, ignoring positions off the canvas.
inline void Put(int index, unsigned char value) {
  if (index >= 0 && index < kImageBytes) Display.LcdCanvas[index] = value;
}

}  // namespace

void DrawChar(int offset, const char16_t* text, bool highlight, bool wide) {
  unsigned char rows[32];
  // Blank paper when no rasteriser exists: every bit white.
  std::memset(rows, 0xFF, sizeof rows);
  if (text) Sys.glyphs->Render(text, TextLenMax(text, 4), rows);

  // Rows of two bytes (most significant bit leftmost, 1 white) to column
  // bytes: 0..15 the upper eight rows, 16..31 the lower eight.
  unsigned char columns[32] = {};
  for (int row = 0; row < 16; ++row) {
    for (int x = 0; x < 16; ++x) {
      if (rows[row * 2 + x / 8] & (0x80u >> (x % 8))) {
        columns[(row / 8) * 16 + x] |= static_cast<unsigned char>(1u << (row % 8));
      }
    }
  }
  // Ink is dark on the LCD; a highlighted cell keeps the bitmap's sense and
  // so shows light ink on a dark field.
  if (!highlight) {
    for (unsigned char& b : columns) b = static_cast<unsigned char>(~b);
  }
  int width = wide ? 16 : 8;
  for (int i = 0; i < width; ++i) {
    Put(offset + i, columns[i]);
    Put(offset + kColumns + i, columns[16 + i]);
  }
}

void DrawTextLines(char16_t* line1, char16_t* line2, char16_t* line3) {
  char16_t* lines[3] = {line1, line2, line3};
  for (int n = 1; n <= 3; ++n) {
    char16_t* text = lines[n - 1];
    if (!text) continue;
    std::size_t length = TextLenMax(text, 16);
    for (std::size_t i = length; i < 16; ++i) text[i] = u' ';
    if (length < 16) text[16] = 0;
    int cell = 0;
    for (const char16_t* p = text; cell < 16 && *p; ++p) {
      bool wide = *p >= kWideFrom;
      if (wide && cell == 15) {
        // No room for the right half at the end of the line.
        DrawChar(CellOffset(n, cell), p, false, false);
        cell += 1;
      } else {
        DrawChar(CellOffset(n, cell), p, false, wide);
        cell += wide ? 2 : 1;
      }
    }
  }
}

const char16_t* IconFileName(int kind) {
  switch (kind) {
    case ICON_ONLINE: return u"online.obj";
    case ICON_OFFLINE: return u"offline.obj";
    case ICON_LEAVE: return u"leave.obj";
    case ICON_BUSY: return u"busy.obj";
    case ICON_NO_INTERRUPT: return u"no_interrupt.obj";
    case ICON_SKYPEME: return u"skypeme.obj";
    case ICON_CALLING: return u"calling.obj";
    case ICON_HOLD: return u"hold_and_waiting.obj";
    case ICON_BE_CALLED: return u"be_called.obj";
    case ICON_DIAL: return u"dial.obj";
    case ICON_NO_RESPONSE: return u"no_response.obj";
    case ICON_CALLING2: return u"calling.obj";
    case ICON_MULTI_CALL: return u"multi_call.obj";
    case ICON_FRIEND_LIST: return u"friend_list.obj";
    case ICON_TALK_STATUS: return u"talk_status.obj";
    case ICON_DIAL_STATUS: return u"dial_status.obj";
    case ICON_SKYPE: return u"skype.obj";
    case ICON_MIC_ON: return u"mic_on.obj";
    case ICON_MIC_MUTED: return u"turn_off_earphone.obj";
    case ICON_VOLUME: return u"volume.obj";
    case ICON_VOLUME_LEVEL: return u"volume_level.obj";
    case ICON_VOLUME_BAR: return u"volume_bar.obj";
    case ICON_CONCEAL: return u"conceal.obj";
    case ICON_INVALIDATE: return u"invalidate.obj";
    case ICON_CONTRAST: return u"contrast.obj";
    default: return u"online.obj";
  }
}

void DrawIcon(int kind, int page, int column) {
  if (page < 0 || page >= kPages - 1) return;
  std::u16string path(App.ProgramFolder, TextLenMax(App.ProgramFolder, sizeof App.ProgramFolder / 2));
  path += u"\\logo\\";
  path += IconFileName(kind);
  std::vector<unsigned char> bytes;
  // A missing or short file leaves the area as it was.
  if (!Sys.files->ReadFile(path, &bytes, 32) || bytes.size() < 32) return;
  for (int i = 0; i < 16; ++i) {
    int x = column + i;
    if (x < 0 || x >= kColumns) continue;
    Display.LcdCanvas[page * kColumns + x] = bytes[i];
    Display.LcdCanvas[(page + 1) * kColumns + x] = bytes[16 + i];
  }
}

void DrawStatusIcon(int status, int page) {
  static const int kIcons[] = {
      ICON_OFFLINE,      // 0 offline
      ICON_ONLINE,       // 1 online
      ICON_SKYPEME,      // 2 skype me
      ICON_LEAVE,        // 3 away
      ICON_BUSY,         // 4 not available
      ICON_NO_INTERRUPT, // 5 do not disturb
      ICON_CONCEAL,      // 6 invisible
      ICON_OFFLINE,      // 7 logged out
      0,                 // 8 has no icon
      ICON_INVALIDATE,   // 9 not authorised, or not found
  };
  if (status < 0 || status > 9 || kIcons[status] == 0) return;
  DrawIcon(kIcons[status], page, 0);
}

namespace {

// The logo file as read, with reads past its end answering "absent".
class ByteSource {
 public:
  explicit ByteSource(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const { return bytes_.size(); }
  bool Has(std::uint64_t at, std::uint64_t count) const { return at <= size() && count <= size() - at; }
  std::uint32_t U32(std::uint64_t at) const {
    if (!Has(at, 4)) return 0;
    return bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 | static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
  }
  const unsigned char* At(std::uint64_t at) const { return bytes_.data() + at; }

 private:
  std::vector<unsigned char> bytes_;
};

// Large enough for any picture the handset can show at a sane size; a file
// beyond it is treated as cut off there.
constexpr std::size_t kLogoReadLimit = 64u << 20;

}  // namespace

void UploadLogo() {
  std::vector<unsigned char> bytes;
  std::u16string path(Display.LogoPath, TextLenMax(Display.LogoPath, sizeof Display.LogoPath / 2));
  if (!Sys.files->ReadFile(path, &bytes, kLogoReadLimit)) {
    Ui.ActivityTimer = 0;
    Ui.UiState = UI_IDLE;
    return;
  }
  ByteSource file(std::move(bytes));
  std::uint64_t pixels = file.U32(10);
  std::int32_t width = static_cast<std::int32_t>(file.U32(18));
  std::int32_t height = static_cast<std::int32_t>(file.U32(22));

  std::memset(Display.LcdCanvas, 0, sizeof Display.LcdCanvas);
  if (width > 0 && height > 0) {
    // Rows are stored bottom-up, each padded to a multiple of four bytes. The
    // screen shows the top 64 rows and the leftmost 128 columns; a narrower
    // picture leaves the rest of each row as background.
    std::uint64_t rowBytes = (3ull * static_cast<std::uint64_t>(width) + 3) & ~3ull;
    int shownColumns = width < kColumns ? width : kColumns;
    int shownRows = height < kRows ? height : kRows;
    std::uint64_t skipRows = height > kRows ? static_cast<std::uint64_t>(height - kRows) : 0;
    // Start of the first row shown (screen row 63), unless that lies beyond
    // the end of the file (which also catches products that would overflow).
    bool inside = pixels <= file.size() && (skipRows == 0 || (file.size() - pixels) / rowBytes >= skipRows);
    if (inside) {
      std::uint64_t rowStart = pixels + skipRows * rowBytes;
      for (int i = 0; i < shownRows; ++i, rowStart += rowBytes) {
        int y = kRows - 1 - i;
        for (int x = 0; x < shownColumns; ++x) {
          std::uint64_t at = rowStart + 3ull * static_cast<std::uint64_t>(x);
          if (!file.Has(at, 3)) break;
          const unsigned char* bgr = file.At(at);
          // Anything but a light pixel is ink.
          if (bgr[0] <= 15 || bgr[1] <= 15 || bgr[2] <= 15) {
            Display.LcdCanvas[(y / 8) * kColumns + x] |= static_cast<unsigned char>(1u << (y % 8));
          }
        }
        if (rowStart > file.size()) break;
      }
    }
  }
  Trace("Output file size is %d b\n", kImageBytes);
  SubmitImage(Display.LcdCanvas, kImageBytes, 0, 0);
}

}  // namespace tl
