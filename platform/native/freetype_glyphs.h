// A native character rasteriser on FreeType with GNU Unifont: the same
// pictures that GDI draws under Wine for the LCD font ("simsun" replaced by
// Unifont), for tools, tests and benchmarks on Linux.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tl {

class FreeTypeGlyphs : public IGlyphRasteriser {
 public:
  // Opens the font at `path`, or when it is empty the file fontconfig gives
  // for the family "Unifont". Returns nullptr (and sets *error) when no usable
  // font is found.
  static std::unique_ptr<FreeTypeGlyphs> Open(const std::string& path = "", std::string* error = nullptr);
  // The font file that fontconfig names for the family "Unifont" (empty when
  // it has none).
  static std::string FindUnifont();

  ~FreeTypeGlyphs() override;
  FreeTypeGlyphs(const FreeTypeGlyphs&) = delete;
  FreeTypeGlyphs& operator=(const FreeTypeGlyphs&) = delete;

  // Draws up to four characters at (0,0): 16 rows of two bytes, most
  // significant bit leftmost, 1 = white paper, 0 = ink.
  void Render(const char16_t* text, std::size_t count, unsigned char rows[32]) override;

  // Advance of one character in pixels (8 for Unifont's narrow glyphs, 16
  // for wide ones); 0 when the font has no glyph for it.
  int Advance(char32_t code);
  const std::string& path() const { return path_; }

 private:
  FreeTypeGlyphs() = default;
  struct Impl;
  Impl* impl_ = nullptr;
  std::string path_;
};

}  // namespace tl
