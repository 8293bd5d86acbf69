// Pictures of the handset's LCD: a 1024-byte image in the display's page
// layout (byte = page * 128 + column, bit b = row 8 * page + b, 1 dark) drawn
// as a PNG that looks like the panel: each pixel a scale x scale dot with a
// faint gap, dark blue-grey ink on a green-grey glass, inside a small bezel.
#pragma once

#include <string>
#include <vector>

namespace tl {

constexpr int kLcdImageBytes = 1024;

// PNG file bytes of the image; empty on failure. scale is 1..8.
std::vector<unsigned char> LcdToPng(const unsigned char image[kLcdImageBytes], int scale = 3);
// Writes LcdToPng to a file; false when it cannot be written.
bool WriteLcdPng(const unsigned char image[kLcdImageBytes], const std::string& path, int scale = 3);

}  // namespace tl
