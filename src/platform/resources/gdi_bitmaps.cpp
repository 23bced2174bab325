/*
 * Keeps created bitmaps in one table that hands out their handles, answers size and pixel queries,
 * and removes them on delete. A handle not in the table sets ERROR_INVALID_HANDLE and makes the
 * query return 0 or FALSE.
 */
#include "resources/gdi_bitmaps.h"

#include "resources/object_table.h"
#include "win32/last_error.h"

#include <algorithm>
#include <cstring>

namespace vh::win32 {
namespace {

// A function-local static, so the table exists on first use whatever the order of static
// initialization.
ObjectTable<Bitmap>& Bitmaps() {
  static ObjectTable<Bitmap> bitmaps;
  return bitmaps;
}

Bitmap* BitmapFromHandle(HGDIOBJ handle) {
  Bitmap* bitmap = Bitmaps().Find(handle);
  if (!bitmap) SetLastError(ERROR_INVALID_HANDLE);
  return bitmap;
}

}  // namespace

HBITMAP CreateBitmapObject(Bitmap bitmap) { return Bitmaps().Add(std::make_unique<Bitmap>(std::move(bitmap))); }

}  // namespace vh::win32

using vh::win32::Bitmap;

int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
  const Bitmap* bitmap = vh::win32::BitmapFromHandle(h);
  if (!bitmap) return 0;
  constexpr int kSize = sizeof(BITMAP);
  // A null buffer asks only for the size needed.
  if (!pv) return kSize;
  if (c < kSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAP info{};
  info.bmWidth = bitmap->width;
  info.bmHeight = bitmap->height;
  info.bmWidthBytes = bitmap->widthBytes;
  info.bmPlanes = 1;
  info.bmBitsPixel = bitmap->bitsPixel;
  std::memcpy(pv, &info, sizeof(info));
  return kSize;
}

LONG GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
  const Bitmap* bitmap = vh::win32::BitmapFromHandle(hbit);
  if (!bitmap) return 0;
  if (cb <= 0 || !lpvBits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Copies no more than cb bytes and no more than the bitmap holds, and returns the count: cb 100
  // with 64 bytes of bits copies 64.
  const std::size_t count = std::min(static_cast<std::size_t>(cb), bitmap->bits.size());
  std::memcpy(lpvBits, bitmap->bits.data(), count);
  return static_cast<LONG>(count);
}

// Only handles in the bitmap table are deleted; any other handle reports an invalid handle.
BOOL DeleteObject(HGDIOBJ ho) {
  if (!vh::win32::Bitmaps().Remove(ho)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
