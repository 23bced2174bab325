/*
 * Gives tests two independent views of an icon's pixels. ReadIconBits asks the platform for the
 * colour and mask bitmaps behind an HICON and unpacks them into one DWORD and one transparency bit
 * per pixel, top row first. PaletteImagePixels decodes a 4-bit icon image by hand from its header,
 * 16-entry colour table and bottom-up rows. Comparing the two shows whether the platform drew the
 * image it was given. ReadIconBits deletes both bitmaps that GetIconInfo returns, so the caller
 * only has to destroy the icon.
 */
#include "icon_pixels.h"

#include "resources/icon_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vhtest::icon {

IconBits ReadIconBits(HICON icon) {
  IconBits result;
  ICONINFO info{};
  EXPECT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  BITMAP colour{};
  BITMAP mask{};
  EXPECT_EQ(GetObjectW(info.hbmColor, sizeof(colour), &colour), static_cast<int>(sizeof(colour)));
  EXPECT_EQ(GetObjectW(info.hbmMask, sizeof(mask), &mask), static_cast<int>(sizeof(mask)));
  EXPECT_EQ(colour.bmBitsPixel, 32);
  EXPECT_EQ(colour.bmWidthBytes, colour.bmWidth * 4);
  EXPECT_EQ(mask.bmBitsPixel, 1);
  EXPECT_EQ(mask.bmWidth, colour.bmWidth);
  EXPECT_EQ(mask.bmHeight, colour.bmHeight);
  // Mask rows are padded to whole 16-bit words: a 32-pixel mask has (32 + 15) / 16 * 2 = 4 bytes a
  // row, and a 3-pixel mask has 2.
  EXPECT_EQ(mask.bmWidthBytes, (mask.bmWidth + 15) / 16 * 2);
  result.width = colour.bmWidth;
  result.height = colour.bmHeight;

  const auto pixels = static_cast<std::size_t>(colour.bmWidth) * static_cast<std::size_t>(colour.bmHeight);
  std::vector<BYTE> colourBytes(pixels * 4);
  std::vector<BYTE> maskBytes(static_cast<std::size_t>(mask.bmWidthBytes) * static_cast<std::size_t>(mask.bmHeight));
  EXPECT_EQ(GetBitmapBits(info.hbmColor, static_cast<LONG>(colourBytes.size()), colourBytes.data()),
            static_cast<LONG>(colourBytes.size()));
  EXPECT_EQ(GetBitmapBits(info.hbmMask, static_cast<LONG>(maskBytes.size()), maskBytes.data()),
            static_cast<LONG>(maskBytes.size()));
  // GetIconInfo gives its two bitmaps to the caller, so they are freed here once their bits have
  // been copied.
  EXPECT_TRUE(DeleteObject(info.hbmColor));
  EXPECT_TRUE(DeleteObject(info.hbmMask));

  for (std::size_t i = 0; i < pixels; ++i) {
    DWORD value;
    std::memcpy(&value, colourBytes.data() + i * 4, 4);
    result.colours.push_back(value);
  }
  for (int y = 0; y < result.height; ++y) {
    for (int x = 0; x < result.width; ++x) {
      // Mask bits run from the most significant bit down: pixel x = 10 is in byte 10 / 8 = 1 of
      // its row, at bit 7 - 2 = 5.
      const BYTE byte = maskBytes[static_cast<std::size_t>(y * mask.bmWidthBytes + x / 8)];
      const auto bit = static_cast<BYTE>((byte >> (7 - x % 8)) & 1);
      result.transparent.push_back(bit);
      result.transparentCount += bit;
    }
  }
  return result;
}

std::vector<DWORD> PaletteImagePixels(std::span<const BYTE> image) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data(), sizeof(header));
  const int width = header.biWidth;
  // An icon image's biHeight counts the colour rows and the mask rows together, so a 32-row icon
  // stores 64.
  const int height = header.biHeight / 2;
  // 4-bit rows are padded to 32 bits: a width of 3 needs 12 bits, and (12 + 31) / 32 * 4 gives 4
  // bytes.
  const std::size_t rowBytes = static_cast<std::size_t>((width * 4 + 31) / 32 * 4);
  const BYTE* palette = image.data() + header.biSize;
  const BYTE* bits = palette + 16 * 4;
  std::vector<DWORD> colours;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up, so output row y reads stored row height - 1 - y.
    const BYTE* row = bits + static_cast<std::size_t>(height - 1 - y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      // The even pixel of each pair is the byte's high nibble.
      const int index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
      const BYTE* quad = palette + index * 4;
      // Table entries are blue, green, red, reserved; the reserved byte is dropped, which packs
      // red in bits 16 to 23 as the IconBits colours do.
      colours.push_back(DWORD{quad[0]} | DWORD{quad[1]} << 8 | DWORD{quad[2]} << 16);
    }
  }
  return colours;
}

}  // namespace vhtest::icon
