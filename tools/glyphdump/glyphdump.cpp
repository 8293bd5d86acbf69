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

#include "platform/platform.h"

#ifdef _WIN32
#include "platform/win32/glyph_rasteriser_win.h"
#else
#include "platform/native/freetype_glyphs.h"
#endif

namespace {

std::u16string DecodeUtf8(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) cp = c, extra = 0;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
    else { out.push_back(0xFFFD); ++i; continue; }
    if (i + extra >= s.size() + (extra ? 0 : 1)) { out.push_back(0xFFFD); break; }
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += 1 + extra;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace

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
      std::u16string text = DecodeUtf8(line);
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
