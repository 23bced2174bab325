// Bitmap objects handed out as HBITMAP (see icons.h).
#pragma once

#include "win32/icons.h"

#include <vector>

namespace vh::win32 {

struct Bitmap {
  LONG width = 0;
  LONG height = 0;
  LONG widthBytes = 0;
  WORD bitsPixel = 0;
  std::vector<BYTE> bits;  // rows top-down, widthBytes each
};

HBITMAP CreateBitmapObject(Bitmap bitmap);

}  // namespace vh::win32
