// The LCD as a PNG, with libpng. The picture is paletted (four colours:
// bezel, glass, pixel gap, ink), which keeps the files of whole screens at a
// few kilobytes.
#include "tools/gallery/lcd_png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace tl {

namespace {

constexpr int kWidth = 128, kHeight = 64;
constexpr int kBorder = 4;  // bezel pixels around the glass, at scale 1 units

enum Colour : unsigned char { BEZEL = 0, GLASS = 1, GAP = 2, INK = 3 };

bool Dark(const unsigned char* image, int x, int y) { return (image[(y / 8) * kWidth + x] >> (y % 8)) & 1; }

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

std::vector<unsigned char> LcdToPng(const unsigned char image[kLcdImageBytes], int scale) {
  std::vector<unsigned char> out;
  if (!image || scale < 1 || scale > 8) return out;
  const int border = kBorder * scale;
  const int width = kWidth * scale + 2 * border, height = kHeight * scale + 2 * border;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(width);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, WriteToVector, NoFlush);
  png_set_IHDR(png, info, width, height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = {{0x3a, 0x3f, 0x44}, {0xb4, 0xc8, 0xa0}, {0xa8, 0xbc, 0x95}, {0x1e, 0x2a, 0x36}};
  png_set_PLTE(png, info, palette, 4);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_set_packing(png);
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      int gx = px - border, gy = py - border;
      Colour c = BEZEL;
      if (gx >= 0 && gy >= 0 && gx < kWidth * scale && gy < kHeight * scale) {
        int x = gx / scale, y = gy / scale;
        // The last line of each dot is a faint gap, as between LCD segments.
        bool gap = scale >= 3 && (gx % scale == scale - 1 || gy % scale == scale - 1);
        c = gap ? GAP : Dark(image, x, y) ? INK : GLASS;
      }
      row[px] = c;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteLcdPng(const unsigned char image[kLcdImageBytes], const std::string& path, int scale) {
  std::vector<unsigned char> bytes = LcdToPng(image, scale);
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace tl
