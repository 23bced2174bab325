// Decoding an icon image (see icon_format.h) into pixels.
#pragma once

#include "wintypes.h"

#include <optional>
#include <span>
#include <vector>

namespace vh::win32 {

// An icon's pixels, rows top-down.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<DWORD> colours;     // blue in the low byte, then green, red, and alpha for 32-bit images
  std::vector<BYTE> transparent;  // 1 where the mask bit is set
};

// nullopt when the image is damaged or of a kind not supported: a header
// shorter than BITMAPINFOHEADER, a side beyond 256, compression, a bit
// count other than 1, 4, 8, 24 or 32, bits beyond the image's end, or a
// colour index beyond the colour table.
std::optional<IconPixels> DecodeIconImage(std::span<const BYTE> image);

// The pixels stretched (or shrunk) to width x height, nearest pixel.
IconPixels StretchIcon(const IconPixels& pixels, int width, int height);

}  // namespace vh::win32
