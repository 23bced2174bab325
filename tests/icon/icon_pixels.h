// Reading an icon's pixels back through GetIconInfo, and decoding a
// 4-bit icon image independently of the platform's decoder.
#pragma once

#include "win32/icons.h"
#include "wintypes.h"

#include <span>
#include <vector>

namespace vhtest::icon {

struct IconBits {
  int width = 0;
  int height = 0;
  std::vector<DWORD> colours;     // top row first, blue in the low byte
  std::vector<BYTE> transparent;  // 1 where the mask bit is set
  int transparentCount = 0;
};

// Checks the bitmaps' shapes with gtest assertions on the way.
IconBits ReadIconBits(HICON icon);

// The colours of a 4-bit image with a 16-entry colour table, top row first.
std::vector<DWORD> PaletteImagePixels(std::span<const BYTE> image);

}  // namespace vhtest::icon
