// The native rasteriser draws Unifont's cells as GDI places them: narrow
// characters 8 pixels wide, wide ones 16, the baseline at row 14, the next
// character of a narrow one in the cell's right half, paper everywhere else.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "platform/native/freetype_glyphs.h"
#include "tests/native/doubles.h"

namespace tl {
namespace {

struct Cell {
  unsigned char rows[32];
  bool Ink(int x, int y) const { return !(rows[y * 2 + x / 8] & (0x80u >> (x % 8))); }
  // The bounding box of the ink: {left, top, right, bottom}, or all -1.
  std::array<int, 4> Box() const {
    std::array<int, 4> b = {-1, -1, -1, -1};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (Ink(x, y)) {
          if (b[0] < 0 || x < b[0]) b[0] = x;
          if (b[1] < 0) b[1] = y;
          if (x > b[2]) b[2] = x;
          b[3] = y;
        }
    return b;
  }
  bool SameColumns(const Cell& other, int from, int otherFrom, int count) const {
    for (int y = 0; y < 16; ++y)
      for (int i = 0; i < count; ++i)
        if (Ink(from + i, y) != other.Ink(otherFrom + i, y)) return false;
    return true;
  }
};

class FreeTypeGlyphsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    font = FreeTypeGlyphs::Open("", &error).release();
    ASSERT_NE(font, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete font;
    font = nullptr;
  }
  static Cell Draw(const std::u16string& text) {
    Cell c;
    font->Render(text.c_str(), text.size() < 4 ? text.size() : 4, c.rows);
    return c;
  }
  static FreeTypeGlyphs* font;
};
FreeTypeGlyphs* FreeTypeGlyphsTest::font = nullptr;

TEST_F(FreeTypeGlyphsTest, FindsUnifontThroughFontconfig) {
  EXPECT_NE(FreeTypeGlyphs::FindUnifont(), "");
  EXPECT_NE(font->path().find("unifont"), std::string::npos) << font->path();
}

TEST_F(FreeTypeGlyphsTest, CellWidthsAreEightForNarrowAndSixteenForWide) {
  struct {
    char32_t code;
    int advance;
  } cases[] = {{U'A', 8}, {U'0', 8}, {U'#', 8}, {U'\u00e9', 8}, {U'\u4e2d', 16}, {U'\u570b', 16},
               {U'\u3042', 16}, {U'\u30a2', 16}, {U'\u96fb', 16}};
  for (auto c : cases) EXPECT_EQ(font->Advance(c.code), c.advance) << std::hex << static_cast<unsigned>(c.code);
}

TEST_F(FreeTypeGlyphsTest, InkSitsOnTheBaselineAtRowFourteen) {
  // Capitals and digits stand on row 13 (the baseline is at 14, as GDI puts
  // it at the ascent); descenders reach into rows 14 and 15, the dot of j
  // up to row 3; narrow ink stays in the left half.
  struct {
    char16_t c;
    int top, bottom;
  } cases[] = {{u'A', 4, 13}, {u'0', 4, 13}, {u'g', 5, 15}, {u'j', 3, 15}, {u'_', 14, 14}};
  for (auto k : cases) {
    auto box = Draw(std::u16string(1, k.c)).Box();
    EXPECT_EQ(box[1], k.top) << static_cast<char>(k.c);
    EXPECT_EQ(box[3], k.bottom) << static_cast<char>(k.c);
    EXPECT_GE(box[0], 0);
    EXPECT_LE(box[2], 7) << static_cast<char>(k.c);
  }
  // A wide glyph uses both halves.
  auto box = Draw(u"\u4e2d").Box();
  EXPECT_LE(box[0], 4);
  EXPECT_GE(box[2], 11);
}

TEST_F(FreeTypeGlyphsTest, NextCharacterShowsInTheRightHalf) {
  Cell a = Draw(u"A"), b = Draw(u"B"), wide = Draw(u"\u4e2d");
  Cell ab = Draw(u"AB"), aWide = Draw(u"A\u4e2d");
  EXPECT_TRUE(ab.SameColumns(a, 0, 0, 8));
  EXPECT_TRUE(ab.SameColumns(b, 8, 0, 8));
  EXPECT_TRUE(aWide.SameColumns(wide, 8, 0, 8));  // the wide one's left half
  // A wide first character fills the cell; what follows is clipped.
  EXPECT_TRUE(Draw(u"\u4e2d\u6587").SameColumns(wide, 0, 0, 16));
}

TEST_F(FreeTypeGlyphsTest, PaperWhereThereIsNoInk) {
  for (const char16_t* text : {u"", u" ", u"    "}) {
    Cell c = Draw(text);
    for (unsigned char r : c.rows) EXPECT_EQ(r, 0xFF);
  }
}

TEST_F(FreeTypeGlyphsTest, DrawsThroughTheCanvas) {
  test::TestPlatform p;
  Sys.glyphs = font;
  // Not highlighted: ink dark on the LCD; a highlighted space is solid.
  DrawChar(CellOffset(1, 0), u"A", false, false);
  DrawChar(CellOffset(2, 0), u" ", true, false);
  Cell a = Draw(u"A");
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 16; ++y) {
      int byte = CellOffset(1, 0) + (y / 8) * 128 + x;
      EXPECT_EQ((Display.LcdCanvas[byte] >> (y % 8)) & 1, a.Ink(x, y) ? 1 : 0);
    }
    EXPECT_EQ(Display.LcdCanvas[CellOffset(2, 0) + x], 0xFF);
    EXPECT_EQ(Display.LcdCanvas[CellOffset(2, 0) + 128 + x], 0xFF);
  }
}

}  // namespace
}  // namespace tl
