// The GDI character rasteriser.
//
// One memory DC holds a 16 x 16 monochrome bitmap and the LCD font. Each
// Render paints the cell white, draws up to four characters at (0,0) black on
// an opaque white background, and reads the bitmap back as a top-down
// one-bit DIB. DIB rows are padded to whole DWORDs, so the 16-pixel rows
// come back 4 bytes apart; only the first two of each are kept.
#include "platform/win32/glyph_rasteriser_win.h"

#include <windows.h>

#include <cstring>

namespace tl {

namespace {

constexpr int kCell = 16;

class GdiGlyphRasteriser : public IGlyphRasteriser {
 public:
  GdiGlyphRasteriser() {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    if (screen) ReleaseDC(nullptr, screen);
    if (!dc_) return;
    bitmap_ = CreateBitmap(kCell, kCell, 1, 1, nullptr);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    // The LCD's cells are 16 device pixels at any DPI, so the font asks
    // for a 16-pixel cell height (logical units are pixels in this DC); a
    // height of 0 would leave the size to the mapper's default, which is
    // not given in pixels. The width is left to the face: SimSun's Latin
    // characters are half a cell of their own accord, while an explicit
    // width of 8 squeezes a face whose average width is a full cell
    // (Unifont under Wine, measured).
    font_ = CreateFontW(16, 0, 0, 0, 500, FALSE, FALSE, FALSE, 0 /*ANSI_CHARSET*/, 2 /*OUT_CHARACTER_PRECIS*/,
                        1 /*CLIP_CHARACTER_PRECIS*/, 0 /*DEFAULT_QUALITY*/, 48 /*FF_MODERN | DEFAULT_PITCH*/,
                        L"simsun");
    oldFont_ = SelectObject(dc_, font_);
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkColor(dc_, RGB(255, 255, 255));
    SetBkMode(dc_, OPAQUE);
    SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  }

  ~GdiGlyphRasteriser() override {
    if (dc_) {
      if (oldFont_) SelectObject(dc_, oldFont_);
      if (oldBitmap_) SelectObject(dc_, oldBitmap_);
      DeleteDC(dc_);
    }
    if (font_) DeleteObject(font_);
    if (bitmap_) DeleteObject(bitmap_);
  }

  bool ok() const { return dc_ && bitmap_; }

  void Render(const char16_t* text, std::size_t count, unsigned char rows[32]) override {
    std::memset(rows, 0xFF, 32);
    if (!ok()) return;
    // The whole cell is paper where no ink falls, whatever the font's
    // cell height.
    PatBlt(dc_, 0, 0, kCell, kCell, WHITENESS);
    if (text && count) {
      if (count > 4) count = 4;
      TextOutW(dc_, 0, 0, reinterpret_cast<const wchar_t*>(text), static_cast<int>(count));
    }
    GdiFlush();

    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[2];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = kCell;
    info.header.biHeight = -kCell;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    unsigned char padded[kCell * 4] = {};
    // GetDIBits wants the bitmap not selected into a DC on some drivers.
    SelectObject(dc_, oldBitmap_);
    int got = GetDIBits(dc_, bitmap_, 0, kCell, padded, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    SelectObject(dc_, bitmap_);
    if (got != kCell) return;
    // Colour table entry 1 is white for a monochrome bitmap read back with
    // DIB_RGB_COLORS; keep 1 = white whatever order GDI chose.
    bool oneIsWhite = info.colours[1].rgbRed != 0 || info.colours[1].rgbGreen != 0 || info.colours[1].rgbBlue != 0;
    for (int y = 0; y < kCell; ++y) {
      for (int b = 0; b < 2; ++b) {
        unsigned char v = padded[y * 4 + b];
        rows[y * 2 + b] = oneIsWhite ? v : static_cast<unsigned char>(~v);
      }
    }
  }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
};

}  // namespace

IGlyphRasteriser* CreateGdiGlyphRasteriser() {
  auto* r = new GdiGlyphRasteriser();
  if (!r->ok()) {
    delete r;
    return nullptr;
  }
  return r;
}

void DestroyGdiGlyphRasteriser(IGlyphRasteriser* rasteriser) { delete rasteriser; }

}  // namespace tl
