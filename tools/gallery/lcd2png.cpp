// lcd2png: turns a 1024-byte LCD image (the display's page layout) into a
// PNG that looks like the handset's panel.
//
//   lcd2png <image.bin> <picture.png> [scale]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/gallery/lcd_png.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: lcd2png <image.bin> <picture.png> [scale 1..8]\n");
    return 2;
  }
  int scale = argc == 4 ? std::atoi(argv[3]) : 3;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "lcd2png: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> image(tl::kLcdImageBytes + 1);
  std::size_t got = std::fread(image.data(), 1, image.size(), f);
  std::fclose(f);
  if (got != static_cast<std::size_t>(tl::kLcdImageBytes)) {
    std::fprintf(stderr, "lcd2png: %s holds %zu bytes, not %d\n", argv[1], got, tl::kLcdImageBytes);
    return 1;
  }
  if (!tl::WriteLcdPng(image.data(), argv[2], scale)) {
    std::fprintf(stderr, "lcd2png: cannot write %s (scale %d)\n", argv[2], scale);
    return 1;
  }
  return 0;
}
