// Characters, text lines, icons and the standby logo on the LCD canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "tests/native/handset/fixture.h"
#include "ui/ui_state.h"

namespace tl::test {
namespace {

// Draws characters, text lines, icons and the standby logo through the real canvas functions, then
// decodes the resulting bytes. The test platform supplies a pattern rasteriser and an in-memory
// file store, the Draw functions write Display.LcdCanvas, and fixture readers such as Matches,
// Cells and HasIcon turn the bytes back into characters or icons. The canvas is eight pages of 128
// column bytes, and a text line takes two pages, so line n starts at byte 256 * n. UploadLogo goes
// one step further and hands the finished canvas to the handset's image slot. Files must be put or
// erased before the call that reads them.
class CanvasTest : public HandsetTest {};

TEST_F(CanvasTest, NarrowCharacterFillsEightColumnsOfBothPages) {
  // The canvas is filled with 0xAA first, so a byte that was never written differs from both blank
  // paper and a cleared canvas.
  std::memset(Display.LcdCanvas, 0xAA, sizeof Display.LcdCanvas);
  DrawChar(CellOffset(1, 3), u"AB", false, false);
  int offset = CellOffset(1, 3);
  EXPECT_TRUE(Matches(offset, u'A', 8, false));
  EXPECT_EQ(Canvas(offset + 8), 0xAA) << "the next cell is untouched";
  // A cell spans two pages, so its right-hand neighbour has to be checked in the lower page too,
  // 128 bytes further on.
  EXPECT_EQ(Canvas(offset + 128 + 8), 0xAA);
  EXPECT_EQ(Canvas(offset - 1), 0xAA);
  ASSERT_EQ(p.glyphs.calls.size(), 1u);
  EXPECT_EQ(p.glyphs.calls[0], u"AB") << "the rasteriser sees the text from the character on";
}

// Matches compares 16 columns here, joining the upper and lower page byte of a column into one
// 16-bit word.
TEST_F(CanvasTest, WideCharacterFillsSixteenColumns) {
  DrawChar(CellOffset(2, 4), u"\u4E2D", false, true);
  EXPECT_TRUE(Matches(CellOffset(2, 4), u'\u4E2D', 16, false));
}

TEST_F(CanvasTest, AtMostFourCharactersGoToTheRasteriser) {
  DrawChar(0, u"ABCDEF", false, false);
  ASSERT_EQ(p.glyphs.calls.size(), 1u);
  EXPECT_EQ(p.glyphs.calls[0], u"ABCD");
}

TEST_F(CanvasTest, HighlightShowsLightInkOnADarkField) {
  DrawChar(CellOffset(1, 0), u"K", true, false);
  // Matches inverts the canvas when asked for a highlighted cell. Checking the plain reading as
  // well proves that the cell really was inverted.
  EXPECT_TRUE(Matches(CellOffset(1, 0), u'K', 8, true));
  EXPECT_FALSE(Matches(CellOffset(1, 0), u'K', 8, false));
}

TEST_F(CanvasTest, HighlightedSpaceIsSolidDark) {
  DrawChar(CellOffset(3, 7), u" ", true, false);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(Canvas(CellOffset(3, 7) + x), 0xFF);
    EXPECT_EQ(Canvas(CellOffset(3, 7) + 128 + x), 0xFF);
  }
  EXPECT_EQ(Canvas(CellOffset(3, 8)), 0) << "only the one cell";
}

TEST_F(CanvasTest, NoRasteriserDrawsBlankCells) {
  Sys.glyphs = PlatformDefaults().glyphs;
  // Without this fill the Blank check would also pass if DrawChar wrote nothing. Zeros must
  // replace the 0xAA bytes.
  std::memset(Display.LcdCanvas, 0xAA, sizeof Display.LcdCanvas);
  DrawChar(CellOffset(1, 0), u"A", false, false);
  EXPECT_TRUE(Blank(2, 0, 8));
}

// One line of text and how it should come back. A wide character counts once in `shown` although
// it covers two cells, and it must also stand in `wides`, because Cells tries just those and
// printable ASCII.
struct LineCase {
  const char* name;
  std::u16string text;
  std::u16string shown;  // the 16 cells as read back
  std::u16string wides;
  // Rasteriser calls for this line alone: 14 narrow characters and one wide fill 16 cells with 15
  // calls.
  std::size_t rasterised;
};

TEST_F(CanvasTest, TextLineCellRules) {
  const LineCase cases[] = {
      {"sixteen narrow fill the line", u"ABCDEFGHIJKLMNOP", u"ABCDEFGHIJKLMNOP", u"", 16},
      {"a seventeenth is not drawn", u"ABCDEFGHIJKLMNOPQ", u"ABCDEFGHIJKLMNOP", u"", 16},
      {"short lines are padded with spaces", u"Hi", u"Hi              ", u"", 16},
      {"wide at cell 14 fills 14 and 15", u"ABCDEFGHIJKLMN\u4E2D", u"ABCDEFGHIJKLMN\u4E2D", u"\u4E2D", 15},
      {"wide at cell 15 is drawn narrow", u"ABCDEFGHIJKLMNO\u4E2DZ", u"ABCDEFGHIJKLMNO\u4E2D", u"\u4E2D", 16},
      {"0x17F is narrow", u"\u017F\u017FABCDEFGHIJKLMNOP", u"??ABCDEFGHIJKLMN", u"", 16},
      {"0x180 is wide", u"\u0180ABCDEFGHIJKLMNOP", u"\u0180ABCDEFGHIJKLMN", u"\u0180", 15},
      {"eight wide fill the line", u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08",
       u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07", u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08", 8},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(Display.LcdCanvas, 0, sizeof Display.LcdCanvas);
    // The call list is emptied for every case, since the count below is exact and would otherwise
    // include the previous case.
    p.glyphs.calls.clear();
    char16_t line[32] = {};
    // The text goes into a writable buffer with room to spare because DrawTextLines pads a short
    // line in place.
    TextCopy(line, c.text.c_str());
    char16_t other1[32] = u"", other2[32] = u"";
    DrawTextLines(line, other1, other2);
    // U+017F is neither ASCII nor listed as wide, so Cells reads it as '?'. Two of them followed
    // by 14 letters prove that it takes one cell.
    EXPECT_EQ(Cells(1, 0, 16, false, c.wides), c.shown);
    EXPECT_EQ(p.glyphs.calls.size(), c.rasterised + 32) << "the two blank lines draw 16 spaces each";
    EXPECT_GE(TextLen(line), 16u) << "the caller's buffer holds the padding";
  }
}

TEST_F(CanvasTest, NarrowCharacterBelow0x180TakesOneCell) {
  char16_t line[32] = u"\u017FA";
  char16_t l2[32] = u"", l3[32] = u"";
  // Cells cannot name U+017F, so its glyph is compared directly. Finding 'A' in cell 1 shows that
  // the character before it advanced by one cell.
  DrawTextLines(line, l2, l3);
  EXPECT_TRUE(Matches(CellOffset(1, 0), u'\u017F', 8, false));
  EXPECT_TRUE(Matches(CellOffset(1, 1), u'A', 8, false));
}

TEST_F(CanvasTest, WideCharacterAtCellFifteenShowsOnlyItsLeftHalf) {
  char16_t line[32] = u"ABCDEFGHIJKLMNO\u4E2D";
  char16_t l2[32] = u"", l3[32] = u"";
  DrawTextLines(line, l2, l3);
  // Cell 15 starts at column 120. A ninth column would land on byte 256 + 120 + 8 = 384, which is
  // page 3, column 0: the lower half of the line's first cell.
  int offset = CellOffset(1, 15);
  EXPECT_TRUE(Matches(offset, u'\u4E2D', 8, false));
  EXPECT_EQ(Cells(1, 0, 15), u"ABCDEFGHIJKLMNO") << "nothing spills round into the line's first cells";
}

TEST_F(CanvasTest, TextLinesGoToPagesTwoFourAndSix) {
  char16_t l1[32] = u"one", l2[32] = u"two", l3[32] = u"six";
  DrawTextLines(l1, l2, l3);
  EXPECT_EQ(Line(1), Pad16(u"one"));
  EXPECT_EQ(Line(2), Pad16(u"two"));
  EXPECT_EQ(Line(3), Pad16(u"six"));
  // The status line is pages 0 and 1, and Blank reads both of them across all 128 columns.
  EXPECT_TRUE(Blank(0, 0, 128)) << "the status line is not touched";
}

// Kinds 7 and 12 share calling.obj, so 25 kinds need 24 files. Numbers outside 1 to 25 fall back
// to the online icon.
TEST_F(CanvasTest, IconFileNames) {
  const std::pair<int, const char16_t*> cases[] = {
      {1, u"online.obj"},        {2, u"offline.obj"},          {3, u"leave.obj"},
      {4, u"busy.obj"},          {5, u"no_interrupt.obj"},     {6, u"skypeme.obj"},
      {7, u"calling.obj"},       {8, u"hold_and_waiting.obj"}, {9, u"be_called.obj"},
      {10, u"dial.obj"},         {11, u"no_response.obj"},     {12, u"calling.obj"},
      {13, u"multi_call.obj"},   {14, u"friend_list.obj"},     {15, u"talk_status.obj"},
      {16, u"dial_status.obj"},  {17, u"skype.obj"},           {18, u"mic_on.obj"},
      {19, u"turn_off_earphone.obj"}, {20, u"volume.obj"},     {21, u"volume_level.obj"},
      {22, u"volume_bar.obj"},   {23, u"conceal.obj"},         {24, u"invalidate.obj"},
      {25, u"contrast.obj"},     {0, u"online.obj"},           {26, u"online.obj"},
      {-3, u"online.obj"},
  };
  // The name is wrapped in a string because comparing two char16_t pointers would compare
  // addresses and not text.
  for (auto& [kind, file] : cases) EXPECT_EQ(std::u16string(IconFileName(kind)), file) << kind;
}

TEST_F(CanvasTest, IconIsCopiedFromTheLogoFolder) {
  std::memset(Display.LcdCanvas, 0xAA, sizeof Display.LcdCanvas);
  DrawIcon(ICON_HOLD, 4, 40);
  EXPECT_TRUE(HasIcon(ICON_HOLD, 4, 40));
  // The icon covers columns 40 to 55 of pages 4 and 5. These three bytes lie just left of it, just
  // right of it and just below it.
  EXPECT_EQ(Canvas(4 * 128 + 39), 0xAA);
  EXPECT_EQ(Canvas(4 * 128 + 56), 0xAA);
  EXPECT_EQ(Canvas(6 * 128 + 40), 0xAA);
}

TEST_F(CanvasTest, OnlyTheFirst32BytesOfAnIconFileAreUsed) {
  std::vector<unsigned char> bytes = IconPattern(u"dial.obj");
  // The first 32 bytes keep the pattern, and bytes 32 to 99 become 0x5A.
  bytes.resize(100, 0x5A);
  p.files.Put(IconPath(u"dial.obj"), bytes);
  DrawIcon(ICON_DIAL, 0, 0);
  EXPECT_TRUE(HasIcon(ICON_DIAL, 0, 0));
  EXPECT_EQ(Canvas(16), 0);
}

TEST_F(CanvasTest, MissingOrShortIconFileDrawsNothing) {
  p.files.files.erase(IconPath(u"dial.obj"));
  // Twenty bytes would be enough for the upper half of the icon, yet nothing at all may be drawn
  // from an incomplete file.
  std::vector<unsigned char> shortFile(20, 0xFF);
  p.files.Put(IconPath(u"skype.obj"), shortFile);
  std::memset(Display.LcdCanvas, 0xAA, sizeof Display.LcdCanvas);
  DrawIcon(ICON_DIAL, 2, 0);
  DrawIcon(ICON_SKYPE, 4, 0);
  for (int i = 0; i < kImageBytes; ++i) ASSERT_EQ(Canvas(i), 0xAA) << i;
}

TEST_F(CanvasTest, IconPositionsOffTheCanvasAreClipped) {
  // Vertically an icon is dropped whole: page 7 exists, but it stays blank too when the lower half
  // has no page. Horizontally, as the last call shows, the columns that fit are still drawn.
  DrawIcon(ICON_DIAL, 7, 0);    // would need a page 8
  DrawIcon(ICON_DIAL, -1, 0);
  EXPECT_TRUE(Blank(0, 0, 128));
  EXPECT_TRUE(Blank(6, 0, 128));
  DrawIcon(ICON_DIAL, 0, 120);  // the right half falls off the row
  std::vector<unsigned char> icon = IconPattern(u"dial.obj");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Canvas(120 + i), icon[i]);
  // Byte 128 is column 0 of page 1, where the icon's ninth column would land without clipping.
  EXPECT_EQ(Canvas(128), 0) << "no wrap into the next page";
}

// A kind of 0 in the table means that no icon is drawn. Statuses 0 and 7 share the offline icon.
TEST_F(CanvasTest, StatusIconTable) {
  const std::pair<int, int> cases[] = {
      {0, ICON_OFFLINE}, {1, ICON_ONLINE}, {2, ICON_SKYPEME},   {3, ICON_LEAVE},      {4, ICON_BUSY},
      {5, ICON_NO_INTERRUPT}, {6, ICON_CONCEAL}, {7, ICON_OFFLINE}, {8, 0}, {9, ICON_INVALIDATE},
      {10, 0}, {-1, 0}, {1000, 0},
  };
  for (auto& [status, kind] : cases) {
    SCOPED_TRACE(status);
    // A status without an icon draws nothing, so the previous icon would still be there if the
    // canvas were not cleared.
    std::memset(Display.LcdCanvas, 0, sizeof Display.LcdCanvas);
    DrawStatusIcon(status, 4);
    if (kind)
      EXPECT_TRUE(HasIcon(kind, 4, 0));
    else
      EXPECT_TRUE(Blank(4, 0));
  }
}

// Statuses 0 and 7 are the two that use offline.obj. With the file gone, no other icon may take
// its place.
TEST_F(CanvasTest, MissingOfflineIconLeavesTheCornerBlank) {
  p.files.files.erase(IconPath(u"offline.obj"));
  DrawStatusIcon(0, 0);
  DrawStatusIcon(7, 2);
  EXPECT_TRUE(Blank(0, 0));
  EXPECT_TRUE(Blank(2, 0));
}

// ------------------------------------------------------------ standby logo

// A 24-bit bottom-up BMP whose pixel (x, y) (y = 0 the top row) is dark when
// `dark` says so. Dark is black, light white.
std::vector<unsigned char> Bmp(int width, int height, const std::function<bool(int, int)>& dark) {
  // BMP rows are padded to a multiple of four bytes: 129 pixels make 387 bytes and are stored as
  // 388, while 128 pixels make 384 and need no padding.
  int rowBytes = (3 * width + 3) / 4 * 4;
  // The pixels follow a 14-byte file header and a 40-byte info header, 54 bytes together. The zero
  // fill also supplies the row padding and the header fields not set below.
  std::vector<unsigned char> b(54 + static_cast<std::size_t>(rowBytes) * height, 0);
  // BMP header numbers are little-endian, so the low byte goes first.
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y) {
    // The bottom row is stored first: in a picture 64 rows high, screen row 0 is stored row 63.
    int stored = height - 1 - y;
    for (int x = 0; x < width; ++x) {
      unsigned char v = dark(x, y) ? 0 : 255;
      std::size_t at = 54 + static_cast<std::size_t>(stored) * rowBytes + 3 * x;
      b[at] = b[at + 1] = b[at + 2] = v;
    }
  }
  return b;
}

// A canvas byte holds eight pixels of one column with the top one in bit 0. Pixel (5, 10) is bit 2
// of byte 1 * 128 + 5 = 133.
bool Pixel(int x, int y) { return Display.LcdCanvas[(y / 8) * 128 + x] >> (y % 8) & 1; }

// One step right adds 3 and one step down adds 5, modulo 7, so a picture shifted by a single
// column or row no longer matches. (0, 0) gives 0 and is dark, (1, 0) gives 3 and is light.
bool Pattern(int x, int y) { return (x * 3 + y * 5) % 7 < 3; }

// Points the logo path at a file in the test's program folder. The file does not exist until a
// test puts it there, which is what the missing-file test relies on.
class LogoTest : public HandsetTest {
 protected:
  const std::u16string path = kFolder + u"\\logo\\skype_128.bmp";
  LogoTest() { TextCopy(Display.LogoPath, path.c_str()); }

  // Every screen pixel equals `expected(x, y)`.
  ::testing::AssertionResult ScreenIs(const std::function<bool(int, int)>& expected) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 128; ++x)
        if (Pixel(x, y) != expected(x, y))
          return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << Pixel(x, y);
    return ::testing::AssertionSuccess();
  }
  // The image slot must hold a copy of the finished canvas, so its buffer is compared with the
  // canvas byte by byte.
  void ExpectSubmitted() {
    EXPECT_EQ(Handset.ImagePending, 1);
    EXPECT_EQ(Handset.ImageLength, 1024);
    EXPECT_EQ(0, std::memcmp(Handset.ImageBuffer, Display.LcdCanvas, kImageBytes));
    EXPECT_TRUE(p.trace.Contains("Output file size is 1024 b\n"));
  }
};

TEST_F(LogoTest, FullSizePictureFillsTheScreen) {
  p.files.Put(path, Bmp(128, 64, Pattern));
  UploadLogo();
  EXPECT_TRUE(ScreenIs(Pattern));
  ExpectSubmitted();
}

TEST_F(LogoTest, TallerPictureShowsItsTopRows) {
  // Rows 64 to 79 are solid dark and are stored first in the file. If they were not skipped, dark
  // rows would show on the screen.
  p.files.Put(path, Bmp(128, 80, [](int x, int y) { return y >= 64 || Pattern(x, y); }));
  UploadLogo();
  EXPECT_TRUE(ScreenIs(Pattern));
}

TEST_F(LogoTest, WiderPictureSkipsTheRestOfEachRow) {
  // Column 128 is dark everywhere; with 129 pixels a row is 387 bytes plus
  // one of padding, so a wrong skip would shift dark pixels into view.
  p.files.Put(path, Bmp(129, 64, [](int x, int y) { return x == 128 || Pattern(x, y); }));
  UploadLogo();
  EXPECT_TRUE(ScreenIs(Pattern));
}

TEST_F(LogoTest, NarrowerPictureKeepsItsRowsAndLeavesTheRightAsBackground) {
  // 100 pixels make 300-byte rows with no padding; each row must still start
  // at its own offset.
  p.files.Put(path, Bmp(100, 64, Pattern));
  UploadLogo();
  EXPECT_TRUE(ScreenIs([](int x, int y) { return x < 100 && Pattern(x, y); }));
}

TEST_F(LogoTest, PixelIsDarkWhenAnyChannelIsFifteenOrLess) {
  // The picture starts all light, so any dark pixel comes from the six patched in below. (16, 16,
  // 16) stays light although it is nearly black, because the limit applies to single channels.
  std::vector<unsigned char> b = Bmp(128, 64, [](int, int) { return false; });
  // The bottom stored row is screen row 63.
  const unsigned char pixels[][3] = {{15, 255, 255}, {255, 15, 255}, {255, 255, 15}, {16, 16, 16}, {0, 0, 0}, {255, 255, 255}};
  for (int x = 0; x < 6; ++x) std::memcpy(&b[54 + 3 * x], pixels[x], 3);
  p.files.Put(path, b);
  UploadLogo();
  const bool expected[] = {true, true, true, false, true, false};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Pixel(x, 63), expected[x]) << x;
}

TEST_F(LogoTest, MissingFileReturnsToIdleWithoutAnImage) {
  // Both values differ from the expected ones, so the checks below prove that UploadLogo changed
  // them.
  Ui.UiState = 15;
  Ui.ActivityTimer = 5;
  UploadLogo();
  EXPECT_EQ(Ui.UiState, 1);
  EXPECT_EQ(Ui.ActivityTimer, 0);
  EXPECT_EQ(Handset.ImagePending, 0);
  EXPECT_FALSE(p.trace.Contains("Output file size"));
}

TEST_F(LogoTest, TruncatedFileShowsWhatItHolds) {
  std::vector<unsigned char> b = Bmp(128, 64, [](int, int) { return true; });
  b.resize(54 + 384 * 10 + 100);  // ten full rows and a third of one
  p.files.Put(path, b);
  UploadLogo();
  // The ten full rows are the lowest, screen rows 54 to 63. The next 100 bytes hold 33 whole
  // pixels of row 53, and the one byte left over draws nothing.
  EXPECT_TRUE(ScreenIs([](int x, int y) { return y >= 54 || (y == 53 && x < 33); }));
  ExpectSubmitted();
}

// Overwrites one little-endian header field: 10 is the pixel offset, 18 the width, 22 the height.
// The vector must already reach byte at + 3.
void Patch32(std::vector<unsigned char>& b, int at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

struct BadCase {
  const char* name;
  std::function<std::vector<unsigned char>()> file;
  std::function<bool(int, int)> expected;
};

// Unlike a missing file, a damaged one still produces an image. Whatever pixels can be read are
// drawn from the bottom row up, and the rest of the screen is light.
TEST_F(LogoTest, BadInputGivesPartialOrBlankPictureAndNeverReadsOutOfBounds) {
  auto dark = [](int, int) { return true; };
  auto blank = [](int, int) { return false; };
  const BadCase cases[] = {
      {"empty file", [] { return std::vector<unsigned char>(); }, blank},
      {"header only", [&] { auto b = Bmp(128, 64, dark); b.resize(20); return b; }, blank},
      {"not a picture", [] { std::string s = "This is a text file and not a picture at all.";
                             // The text is 45 bytes long, less than the 54 bytes of a complete
                             // header.
                             return std::vector<unsigned char>(s.begin(), s.end()); }, blank},
      {"pixel offset past the end", [&] { auto b = Bmp(128, 64, dark); Patch32(b, 10, 0xFFFFFFF0u); return b; }, blank},
      {"huge height", [&] { auto b = Bmp(128, 64, dark); Patch32(b, 22, 0x7FFFFFFFu); return b; }, blank},
      {"negative height", [&] { auto b = Bmp(128, 64, dark); Patch32(b, 22, static_cast<std::uint32_t>(-64)); return b; }, blank},
      {"negative width", [&] { auto b = Bmp(128, 64, dark); Patch32(b, 18, static_cast<std::uint32_t>(-128)); return b; }, blank},
      {"zero width", [&] { auto b = Bmp(128, 64, dark); Patch32(b, 18, 0); return b; }, blank},
      {"huge width: only the first row exists",
       [&] { auto b = Bmp(128, 64, dark); Patch32(b, 18, 0x7FFFFFFFu); return b; },
       [](int, int y) { return y == 63; }},
      {"huge width and height", [&] { auto b = Bmp(128, 64, dark); Patch32(b, 18, 0xFFFFFFF); Patch32(b, 22, 0x7FFFFFFF); return b; }, blank},
      {"short picture fills from the bottom", [&] { return Bmp(128, 8, dark); }, [](int, int y) { return y >= 56; }},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset drops the image submitted by the previous case, so ImagePending below belongs to
    // this one. The path is set again afterwards because UploadLogo finds its file through it.
    ResetHandsetState();
    TextCopy(Display.LogoPath, path.c_str());
    // Half the bits of 0xAA are dark, so a blank result requires UploadLogo to clear the old
    // canvas as well.
    std::memset(Display.LcdCanvas, 0xAA, sizeof Display.LcdCanvas);
    p.files.Put(path, c.file());
    UploadLogo();
    EXPECT_TRUE(ScreenIs(c.expected));
    EXPECT_EQ(Handset.ImagePending, 1) << "the picture is still sent";
  }
}

}  // namespace
}  // namespace tl::test
