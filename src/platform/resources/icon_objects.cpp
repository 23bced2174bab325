/*
 * Creates, destroys and inspects icons on top of a process-wide table of decoded IconPixels.
 * CreateIconFromResourceEx decodes one icon image, resizes it to the chosen size and stores it,
 * and the HICON is the stored object's address. GetIconInfo turns the stored pixels into a 32-bit
 * colour bitmap and a 1-bit mask bitmap, both top-down. DestroyIcon takes the object out of the
 * table, after which its handle is refused.
 */
#include "resources/gdi_bitmaps.h"
#include "resources/object_table.h"
#include "resources/icon_image.h"
#include "win32/icons.h"
#include "win32/last_error.h"

#include <memory>

using vh::win32::Bitmap;
using vh::win32::IconPixels;

namespace {

// A function-local static, so the table is built on first use.
vh::win32::ObjectTable<IconPixels>& Icons() {
  static vh::win32::ObjectTable<IconPixels> icons;
  return icons;
}

// The side an icon gets: the one asked for, else the default.
int ChosenSide(int desired, int imageSide, UINT flags) {
  if (desired != 0) return desired;
  // Example: with cxDesired 0 and LR_DEFAULTSIZE set, a 48-pixel-wide image gets kSystemIconSize;
  // without the flag it keeps 48.
  return (flags & LR_DEFAULTSIZE) ? kSystemIconSize : imageSide;
}

Bitmap ColourBitmap(const IconPixels& pixels) {
  // Four bytes a pixel, blue first. The top byte carries alpha only for 32-bit source images and
  // is 0 otherwise, because decoding leaves it unset.
  Bitmap bitmap{pixels.width, pixels.height, pixels.width * 4, 32, {}};
  bitmap.bits.reserve(pixels.colours.size() * 4);
  for (DWORD colour : pixels.colours) {
    for (int shift = 0; shift < 32; shift += 8) bitmap.bits.push_back(static_cast<BYTE>(colour >> shift));
  }
  return bitmap;
}

Bitmap MaskBitmap(const IconPixels& pixels) {
  // Rows are padded to 2-byte words: 20 pixels need (20 + 15) / 16 * 2 = 4 bytes.
  const LONG widthBytes = (pixels.width + 15) / 16 * 2;
  Bitmap bitmap{pixels.width, pixels.height, widthBytes, 1, {}};
  bitmap.bits.assign(static_cast<std::size_t>(widthBytes) * static_cast<std::size_t>(pixels.height), 0);
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      if (pixels.transparent[static_cast<std::size_t>(y * pixels.width + x)]) {
        bitmap.bits[static_cast<std::size_t>(y * widthBytes + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
      }
    }
  }
  return bitmap;
}

}  // namespace

HICON CreateIconFromResourceEx(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD dwVer, int cxDesired, int cyDesired,
                               UINT Flags) {
  if (!presbits || !fIcon || dwVer != kIconResourceVersion || cxDesired < 0 || cyDesired < 0 ||
      (Flags & ~LR_DEFAULTSIZE) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pixels = vh::win32::DecodeIconImage({presbits, dwResSize});
  if (!pixels) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const int width = ChosenSide(cxDesired, pixels->width, Flags);
  const int height = ChosenSide(cyDesired, pixels->height, Flags);
  // Pixels already at the chosen size are kept unchanged.
  if (width != pixels->width || height != pixels->height) *pixels = vh::win32::StretchIcon(*pixels, width, height);
  return Icons().Add(std::make_unique<IconPixels>(std::move(*pixels)));
}

BOOL DestroyIcon(HICON hIcon) {
  if (!Icons().Remove(hIcon)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL GetIconInfo(HICON hIcon, ICONINFO* piconinfo) {
  const IconPixels* pixels = Icons().Find(hIcon);
  if (!pixels) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  // The handle is checked first, so a bad handle together with a null piconinfo reports
  // ERROR_INVALID_CURSOR_HANDLE.
  if (!piconinfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  piconinfo->fIcon = TRUE;
  // The hotspot is the centre, rounded down.
  piconinfo->xHotspot = static_cast<DWORD>(pixels->width / 2);
  piconinfo->yHotspot = static_cast<DWORD>(pixels->height / 2);
  // Each call makes two new bitmap objects from the stored pixels.
  piconinfo->hbmColor = vh::win32::CreateBitmapObject(ColourBitmap(*pixels));
  piconinfo->hbmMask = vh::win32::CreateBitmapObject(MaskBitmap(*pixels));
  return TRUE;
}
