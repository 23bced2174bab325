// Win32 icons made from icon resources, and the bitmaps that show their
// pixels. Loading a group icon goes as on the real system:
//   FindResourceW(module, name, RT_GROUP_ICON) and LockResource give the
//   group; LookupIconIdFromDirectoryEx picks the image that best fits the
//   size and colour depth asked for; FindResourceW(module, id, RT_ICON) and
//   CreateIconFromResourceEx turn that image into an icon; GetIconInfo
//   hands out its colour and mask bitmaps.
// The display of this host has 32 bits a pixel; the system icon size is 32.
#pragma once

#include "wintypes.h"

using HICON = HANDLE;
using HBITMAP = HANDLE;
using HGDIOBJ = HANDLE;

inline constexpr int kDisplayBitsPerPixel = 32;
inline constexpr int kSystemIconSize = 32;

inline constexpr UINT LR_DEFAULTCOLOR = 0x0000u;
inline constexpr UINT LR_MONOCHROME = 0x0001u;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040u;

// The version CreateIconFromResourceEx expects of icon images.
inline constexpr DWORD kIconResourceVersion = 0x00030000u;

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

// A device-dependent bitmap: rows top-down, each row padded to 2 bytes.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

// presbits is a group icon resource. A size of 0 means the system icon
// size. The image chosen has the size nearest to the one asked for, then
// the most colours the display shows (the fewest colours with
// LR_MONOCHROME), then comes first. Flags may hold LR_MONOCHROME and
// LR_DEFAULTSIZE. Returns the image's RT_ICON
// identifier, or 0 when the directory is no icon directory. When presbits
// lies in a loaded resource section, reading stops at the section's end.
int LookupIconIdFromDirectoryEx(PBYTE presbits, BOOL fIcon, int cxDesired, int cyDesired, UINT Flags);

// presbits is an icon image of dwResSize bytes (a BITMAPINFOHEADER with
// 1, 4, 8, 24 or 32 bits a pixel, uncompressed). A size of 0 means the
// image's own size, or the system icon size with LR_DEFAULTSIZE; another
// size stretches the image to it. dwVer must be kIconResourceVersion;
// Flags may hold LR_DEFAULTSIZE.
HICON CreateIconFromResourceEx(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD dwVer, int cxDesired, int cyDesired,
                               UINT Flags);
BOOL DestroyIcon(HICON hIcon);

// Creates the icon's colour bitmap (the display's 32 bits a pixel, blue,
// green, red and a zero byte) and its mask bitmap (1 bit a pixel, a set
// bit marks a transparent pixel). The caller deletes both with
// DeleteObject.
BOOL GetIconInfo(HICON hIcon, ICONINFO* piconinfo);

// Fills a BITMAP for a bitmap handle; with lpvObject null returns the size
// needed. Returns the bytes written, or 0 on failure.
int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
// Copies up to cb bytes of the bitmap's bits; returns the bytes copied.
LONG GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
BOOL DeleteObject(HGDIOBJ ho);
