// Shared fixture of the handset tests: a test platform with a program folder
// holding all 24 icon files (each a distinct 32-byte pattern), and readers
// that decode the canvas back into characters drawn by PatternGlyphs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "core/text.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "tests/native/doubles.h"

namespace tl::test {

inline const std::u16string kFolder = u"C:\\Tavelink";

inline std::u16string IconPath(const char16_t* file) { return kFolder + u"\\logo\\" + file; }

// A distinct pattern per icon file name.
inline std::vector<unsigned char> IconPattern(const std::u16string& file) {
  unsigned h = 7;
  for (char16_t c : file) h = h * 31 + c;
  std::vector<unsigned char> bytes(32);
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<unsigned char>((h >> (i % 8)) + 37 * i + 1);
  return bytes;
}

class HandsetTest : public ::testing::Test {
 protected:
  TestPlatform p;

  HandsetTest() {
    TextCopy(App.ProgramFolder, kFolder.c_str());
    for (int kind = 1; kind <= 25; ++kind) {
      const char16_t* file = IconFileName(kind);
      p.files.Put(IconPath(file), IconPattern(file));
    }
    p.clock.Set(2026, 12, 17, 9, 41, 5);  // a Thursday
  }

  static unsigned char Canvas(int index) { return Display.LcdCanvas[index]; }

  // The 16 x 16 area at (page, column) holds the icon of `kind`.
  static bool HasIcon(int kind, int page, int column) {
    std::vector<unsigned char> icon = IconPattern(IconFileName(kind));
    for (int i = 0; i < 16; ++i) {
      if (Canvas(page * 128 + column + i) != icon[i]) return false;
      if (Canvas((page + 1) * 128 + column + i) != icon[16 + i]) return false;
    }
    return true;
  }

  // Every byte of the `width` columns at (page, column), both pages, is 0.
  static bool Blank(int page, int column, int width = 16) {
    for (int i = 0; i < width; ++i) {
      if (Canvas(page * 128 + column + i) || Canvas((page + 1) * 128 + column + i)) return false;
    }
    return true;
  }

  // Column x of a cell drawn for `c` (both halves as one 16-bit word).
  static std::uint16_t CellColumn(int offset, int x, bool highlighted) {
    std::uint16_t v = static_cast<std::uint16_t>(Canvas(offset + x) | Canvas(offset + 128 + x) << 8);
    return highlighted ? static_cast<std::uint16_t>(~v) : v;
  }

  static bool Matches(int offset, char16_t c, int columns, bool highlighted) {
    for (int x = 0; x < columns; ++x) {
      if (CellColumn(offset, x, highlighted) != PatternGlyphs::Column(c, x)) return false;
    }
    return true;
  }

  // Reads `count` cells of text line `line` (0 = status line, offsets by
  // column) from `first`, as PatternGlyphs drew them. Wide characters must be
  // listed in `wides`; an unrecognised cell reads as '?'.
  static std::u16string Cells(int line, int first = 0, int count = 16, bool highlighted = false,
                              const std::u16string& wides = u"") {
    std::u16string out;
    int cell = first;
    while (cell < first + count) {
      int offset = 256 * line + 8 * cell;
      char16_t found = 0;
      for (char16_t w : wides) {
        int columns = cell < 15 ? 16 : 8;
        if (Matches(offset, w, columns, highlighted)) {
          found = w;
          break;
        }
      }
      if (found) {
        out += found;
        cell += cell < 15 ? 2 : 1;
        continue;
      }
      for (char16_t c = 32; c < 127; ++c) {
        if (Matches(offset, c, 8, highlighted)) {
          found = c;
          break;
        }
      }
      out += found ? found : u'?';
      ++cell;
    }
    return out;
  }

  // The whole of text line `line` (16 cells).
  static std::u16string Line(int line, const std::u16string& wides = u"") { return Cells(line, 0, 16, false, wides); }
};

// 16 characters: `s` padded with spaces (or cut).
inline std::u16string Pad16(std::u16string s) {
  s.resize(16, u' ');
  return s;
}

}  // namespace tl::test
