// The LCD pictures: a 1024-byte image in page layout becomes a PNG of the
// panel at the chosen scale, ink where the image's bits are 1.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <vector>

#include "tools/gallery/lcd_png.h"

namespace tl {
namespace {

// Pixels are packed RGB triples, rows from the top with no padding: in a picture 136 pixels wide,
// pixel (4, 4) starts at byte (4 * 136 + 4) * 3 = 1644. At checks no range, so callers must stay
// inside width and height.
struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

bool Decode(const std::vector<unsigned char>& png, Decoded* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 has libpng pack the rows without gaps, the layout At computes with; the call
  // also frees the reader's state.
  return png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

TEST(LcdPng, DrawsEachPixelAsAScaledDotInsideABezel) {
  unsigned char image[kLcdImageBytes] = {};
  image[0] |= 1;                   // (0, 0)
  image[7 * 128 + 127] |= 0x80;    // (127, 63)
  // A page is 128 bytes covering 8 rows, lowest bit on top, so row 19 is page 2, bit 3: 2 * 8 + 3.
  image[2 * 128 + 40] |= 1 << 3;   // (40, 19)
  for (int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    Decoded d;
    ASSERT_TRUE(Decode(LcdToPng(image, scale), &d));
    int border = 4 * scale;
    EXPECT_EQ(d.width, 128 * scale + 2 * border);
    EXPECT_EQ(d.height, 64 * scale + 2 * border);
    auto luminance = [&](int x, int y) {
      const unsigned char* p = d.At(border + x * scale, border + y * scale);  // a dot's top-left, never a gap
      return p[0] + p[1] + p[2];
    };
    int ink = luminance(0, 0);
    EXPECT_EQ(luminance(127, 63), ink);
    EXPECT_EQ(luminance(40, 19), ink);
    int glass = luminance(1, 0);
    EXPECT_EQ(luminance(40, 18), glass);
    EXPECT_EQ(luminance(126, 63), glass);
    // The sums run from 0 to 765, so a margin of 200 asks for clear contrast, not merely a
    // different colour.
    EXPECT_LT(ink + 200, glass);
  }
}

TEST(LcdPng, RefusesScalesOutsideOneToEight) {
  unsigned char image[kLcdImageBytes] = {};
  EXPECT_TRUE(LcdToPng(image, 0).empty());
  EXPECT_TRUE(LcdToPng(image, 9).empty());
  EXPECT_FALSE(LcdToPng(image, 8).empty());
  EXPECT_FALSE(WriteLcdPng(image, "/nonexistent-folder/x.png"));
}

}  // namespace
}  // namespace tl
