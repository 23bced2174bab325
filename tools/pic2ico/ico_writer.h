// Writes a picture as a .ico file holding one 16-colour image.
#pragma once

#include "picture_source.h"

#include <cstdint>
#include <vector>

namespace vh::pic {

// The image is a BITMAPINFOHEADER, the standard palette, the 4-bit colour
// bits and an all-zero mask (every pixel opaque).
std::vector<std::uint8_t> WriteIco(const Picture& picture);

}  // namespace vh::pic
