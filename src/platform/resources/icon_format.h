// Layouts of icon data: the group icon resource (RT_GROUP_ICON), the .ico
// file, and the device-independent bitmap that every icon image (RT_ICON,
// or an image inside a .ico file) holds. All fields are little-endian.
#pragma once

#include "wintypes.h"

// Header of a group icon resource and of a .ico file.
#pragma pack(push, 2)
struct GRPICONDIR {
  WORD idReserved;  // 0
  WORD idType;      // 1 for icons
  WORD idCount;     // number of entries that follow
};
static_assert(sizeof(GRPICONDIR) == 6);

// An entry of a group icon resource: the image's size and colours, and the
// identifier of the RT_ICON resource that holds it. A width or height of 0
// means 256; a colour count of 0 means 256 or more colours.
struct GRPICONDIRENTRY {
  BYTE bWidth;
  BYTE bHeight;
  BYTE bColorCount;
  BYTE bReserved;
  WORD wPlanes;
  WORD wBitCount;
  DWORD dwBytesInRes;
  WORD nId;
};
static_assert(sizeof(GRPICONDIRENTRY) == 14);
#pragma pack(pop)

using ICONDIR = GRPICONDIR;

// An entry of a .ico file: as GRPICONDIRENTRY, with the image's byte offset
// in the file in place of the resource identifier.
struct ICONDIRENTRY {
  BYTE bWidth;
  BYTE bHeight;
  BYTE bColorCount;
  BYTE bReserved;
  WORD wPlanes;
  WORD wBitCount;
  DWORD dwBytesInRes;
  DWORD dwImageOffset;
};
static_assert(sizeof(ICONDIRENTRY) == 16);

inline constexpr WORD kIconResourceType = 1;

// An icon image: this header, the colour table, the colour (XOR) bits and
// the mask (AND) bits, rows bottom-up, each row padded to 4 bytes. biHeight
// counts both bitmaps, so it is twice the icon's height. A mask bit of 1
// marks a transparent pixel.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

inline constexpr DWORD BI_RGB = 0;

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// Bytes in one bitmap row of width pixels at bitCount bits a pixel.
constexpr DWORD DibRowBytes(DWORD width, DWORD bitCount) { return (width * bitCount + 31) / 32 * 4; }
