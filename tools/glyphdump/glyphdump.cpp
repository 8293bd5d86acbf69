// glyphdump: prints the 16 x 16 cell the character rasteriser draws for each
// string of a list, so the Windows (GDI) and native (FreeType) rasterisers
// can be compared bit for bit.
//
//   glyphdump <list.txt>
//
// The list is UTF-8, one string per line (its first four UTF-16 units are
// drawn); empty lines and lines starting with "//" are skipped. Each output
// line is the string's UTF-16 units in hex, a tab, and the 32 row bytes in
// hex (16 rows of two bytes, MSB leftmost, 1 = white).
#include <cstdio>
#include <memory>
#include <string>

#include "core/text.h"
#include "platform/platform.h"

#ifdef _WIN32
#include "platform/win32/glyph_rasteriser_win.h"
#else
#include "platform/native/freetype_glyphs.h"
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glyphdump <list.txt>\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "glyphdump: cannot open %s\n", argv[1]);
    return 2;
  }
#ifdef _WIN32
  tl::IGlyphRasteriser* glyphs = tl::CreateGdiGlyphRasteriser();
  if (!glyphs) {
    std::fprintf(stderr, "glyphdump: GDI gave no device context\n");
    return 1;
  }
#else
  std::string error;
  std::unique_ptr<tl::FreeTypeGlyphs> font = tl::FreeTypeGlyphs::Open("", &error);
  if (!font) {
    std::fprintf(stderr, "glyphdump: %s\n", error.c_str());
    return 1;
  }
  tl::IGlyphRasteriser* glyphs = font.get();
#endif
  std::string line;
  int c;
  auto flush = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.rfind("//", 0) != 0) {
      std::u16string text = tl::Utf8ToUtf16(line);
      std::size_t count = text.size() < 4 ? text.size() : 4;
      unsigned char rows[32];
      glyphs->Render(text.c_str(), count, rows);
      for (std::size_t i = 0; i < count; ++i) std::printf("%s%04X", i ? " " : "", static_cast<unsigned>(text[i]));
      std::printf("\t");
      for (unsigned char b : rows) std::printf("%02X", b);
      std::printf("\n");
    }
    line.clear();
  };
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') flush();
    else line.push_back(static_cast<char>(c));
  }
  flush();
  std::fclose(f);
  std::fflush(stdout);
#ifdef _WIN32
  tl::DestroyGdiGlyphRasteriser(glyphs);
#endif
  return 0;
}
