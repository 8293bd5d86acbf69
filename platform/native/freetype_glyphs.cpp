// Unifont through FreeType, placed as GDI places it.
//
// GDI's TextOutW at (0,0) with the default top alignment puts the baseline
// at the font's ascent (Unifont: 14 of its 16 pixel rows) and moves the pen by
// each glyph's rounded advance. Unifont's outlines are whole pixels at 16
// pixels per em, so the monochrome scan converter gives exactly the bitmap
// font's pixels; ink that falls outside the 16 x 16 cell is clipped.
#include "platform/native/freetype_glyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace tl {

namespace {

constexpr int kCell = 16;
constexpr int kPixelsPerEm = 16;

// Clears (inks) pixel (x, y) of the row bitmap when it lies inside the cell.
inline void Ink(unsigned char rows[32], int x, int y) {
  if (x < 0 || x >= kCell || y < 0 || y >= kCell) return;
  rows[y * 2 + x / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
}

}  // namespace

struct FreeTypeGlyphs::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int ascent = 14;  // pixels from the cell's top to the baseline
};

std::string FreeTypeGlyphs::FindUnifont() {
  std::string result;
  if (!FcInit()) return result;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Unifont"));
  if (!pattern) return result;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult fr = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &fr);
  if (match) {
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    // fontconfig answers every query with some font; only Unifont itself will do.
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>("Unifont")) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      result = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return result;
}

std::unique_ptr<FreeTypeGlyphs> FreeTypeGlyphs::Open(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<FreeTypeGlyphs>();
  };
  std::string file = path.empty() ? FindUnifont() : path;
  if (file.empty()) return fail("fontconfig knows no font of the family Unifont (install fonts-unifont)");
  std::unique_ptr<FreeTypeGlyphs> glyphs(new FreeTypeGlyphs());
  glyphs->impl_ = new Impl();
  glyphs->path_ = file;
  Impl& d = *glyphs->impl_;
  if (FT_Init_FreeType(&d.library)) return fail("FreeType did not initialise");
  if (FT_New_Face(d.library, file.c_str(), 0, &d.face)) return fail("FreeType cannot open " + file);
  if (FT_IS_SCALABLE(d.face)) {
    if (FT_Set_Pixel_Sizes(d.face, 0, kPixelsPerEm)) return fail("cannot size " + file);
  } else {
    // A bitmap build of Unifont: take its 16-pixel strike.
    int strike = -1;
    for (int i = 0; i < d.face->num_fixed_sizes; ++i) {
      if (d.face->available_sizes[i].height == kCell) strike = i;
    }
    if (strike < 0 || FT_Select_Size(d.face, strike)) return fail("no 16-pixel strike in " + file);
  }
  // The ascent in whole pixels (26.6 fixed point, rounded as GDI rounds it).
  d.ascent = static_cast<int>((d.face->size->metrics.ascender + 32) >> 6);
  return glyphs;
}

FreeTypeGlyphs::~FreeTypeGlyphs() {
  if (!impl_) return;
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->library) FT_Done_FreeType(impl_->library);
  delete impl_;
}

int FreeTypeGlyphs::Advance(char32_t code) {
  FT_UInt index = FT_Get_Char_Index(impl_->face, code);
  if (!index || FT_Load_Glyph(impl_->face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO)) return 0;
  return static_cast<int>((impl_->face->glyph->advance.x + 32) >> 6);
}

void FreeTypeGlyphs::Render(const char16_t* text, std::size_t count, unsigned char rows[32]) {
  std::memset(rows, 0xFF, 32);
  if (!text) return;
  if (count > 4) count = 4;
  FT_Face face = impl_->face;
  int pen = 0;
  for (std::size_t i = 0; i < count && pen < kCell; ++i) {
    char32_t code = text[i];
    // A surrogate pair is one character, as for TextOutW.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // A missing character draws the font's default glyph (index 0).
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO)) continue;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) continue;
    const FT_Bitmap& bm = slot->bitmap;
    int left = pen + slot->bitmap_left;
    int top = impl_->ascent - slot->bitmap_top;
    for (unsigned y = 0; y < bm.rows; ++y) {
      const unsigned char* line = bm.buffer + static_cast<long>(y) * bm.pitch;
      for (unsigned x = 0; x < bm.width; ++x) {
        bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (line[x / 8] & (0x80u >> (x % 8))) != 0 : line[x] >= 128;
        if (on) Ink(rows, left + static_cast<int>(x), top + static_cast<int>(y));
      }
    }
    pen += static_cast<int>((slot->advance.x + 32) >> 6);
  }
}

}  // namespace tl
