// Icons made from icon images: choosing the image of a group, decoding each
// kind of image, stretching, damaged images, and the icon and bitmap
// handles.
#include "icon_pixels.h"
#include "resources/icon_format.h"
#include "win32/icons.h"
#include "win32/last_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vhtest::icon {
namespace {

// Appends the raw bytes of a trivially copyable value, such as a header or a colour, in the host's
// byte order.
template <typename T>
void Append(std::vector<BYTE>& out, const T& value) {
  const auto at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

// An icon image. For up to 8 bits a pixel, pixels are palette indices and
// palette gives the colour table (its length becomes biClrUsed); otherwise
// pixels are the colours themselves. Rows run top-down in pixels and mask.
std::vector<BYTE> MakeImage(int width, int height, WORD bits, const std::vector<DWORD>& palette,
                            const std::vector<DWORD>& pixels, const std::vector<BYTE>& mask) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  // An icon image holds the colour rows and then the mask rows, so its header's height is twice
  // the icon's.
  header.biHeight = height * 2;
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biCompression = BI_RGB;
  header.biClrUsed = static_cast<DWORD>(palette.size());
  std::vector<BYTE> image;
  Append(image, header);
  for (DWORD colour : palette) Append(image, colour);
  const auto uwidth = static_cast<DWORD>(width);
  // With a positive height the rows are stored bottom-up, so the top-down `pixels` are written
  // from the last row to the first.
  for (int row = height - 1; row >= 0; --row) {
    std::vector<BYTE> line(DibRowBytes(uwidth, bits), 0);
    for (int x = 0; x < width; ++x) {
      const DWORD value = pixels[static_cast<std::size_t>(row * width + x)];
      const auto bit = static_cast<std::size_t>(x) * bits;
      if (bits <= 8) {
        // Packs pixels from the high bits down. With 4 bits, x=0 shifts by 8-4-0=4 into the high
        // nibble, and x=1 has bit=4 and shifts by 0 into the low nibble.
        line[bit / 8] |= static_cast<BYTE>(value << (8 - bits - bit % 8));
      } else {
        // Wider pixels are stored low byte first: 24 bits take the colour's three low bytes and 32
        // bits take all four.
        for (std::size_t i = 0; i < bits / 8u; ++i) line[bit / 8 + i] = static_cast<BYTE>(value >> (8 * i));
      }
    }
    image.insert(image.end(), line.begin(), line.end());
  }
  // The mask has 1 bit a pixel, most significant bit first. A set bit is read back as transparent.
  for (int row = height - 1; row >= 0; --row) {
    std::vector<BYTE> line(DibRowBytes(uwidth, 1), 0);
    for (int x = 0; x < width; ++x) {
      if (mask[static_cast<std::size_t>(row * width + x)])
        line[static_cast<std::size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
    image.insert(image.end(), line.begin(), line.end());
  }
  return image;
}

// TRUE asks for an icon rather than a cursor. A cx and cy of 0 keep the image's own size unless
// LR_DEFAULTSIZE is passed.
HICON Create(std::vector<BYTE>& image, int cx = 0, int cy = 0, UINT flags = LR_DEFAULTCOLOR) {
  return CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, kIconResourceVersion, cx, cy,
                                  flags);
}

TEST(CreateIcon, DecodesEveryBitDepthWithItsMask) {
  constexpr int kWidth = 5;
  constexpr int kHeight = 3;
  std::vector<BYTE> mask;
  // Every third pixel is transparent.
  for (int i = 0; i < kWidth * kHeight; ++i) mask.push_back(static_cast<BYTE>(i % 3 == 0));
  for (WORD bits : {WORD{1}, WORD{4}, WORD{8}, WORD{24}, WORD{32}}) {
    std::vector<DWORD> palette;
    if (bits <= 8) {
      // At 8 bits only 7 colours are given, so a biClrUsed below the full 256 is also decoded.
      const std::size_t count = bits == 8 ? 7 : std::size_t{1} << bits;
      for (std::size_t i = 0; i < count; ++i) palette.push_back(static_cast<DWORD>(0x102030 * (i + 1)) & 0xFFFFFF);
    }
    std::vector<DWORD> pixels;
    std::vector<DWORD> expected;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      if (bits <= 8) {
        // Indices cycle through the table: i % palette.size().
        pixels.push_back(static_cast<DWORD>(static_cast<std::size_t>(i) % palette.size()));
        expected.push_back(palette[pixels.back()]);
      } else {
        // The colours stay within 24 bits, up to 0x010203 * 15 = 0x0F1E2D. At 32 bits the alpha
        // byte is set to 0xFF.
        const DWORD colour = 0x00010203u * static_cast<DWORD>(i + 1) | (bits == 32 ? 0xFF000000u : 0);
        pixels.push_back(colour);
        expected.push_back(colour);
      }
    }
    auto image = MakeImage(kWidth, kHeight, bits, palette, pixels, mask);
    HICON icon = Create(image);
    ASSERT_NE(icon, nullptr) << bits << " bits";
    const IconBits read = ReadIconBits(icon);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(read.width, kWidth);
    EXPECT_EQ(read.height, kHeight);
    EXPECT_EQ(read.colours, expected) << bits << " bits";
    EXPECT_EQ(read.transparent, mask) << bits << " bits";
  }
}

class StretchedIcon : public ::testing::Test {
 protected:
  // A 4 x 4 image whose pixel (x, y) has colour 0x10 * y + x.
  void SetUp() override {
    // i=5 gives (5/4)*0x10 + 5%4 = 0x11, the pixel at (1, 1).
    for (DWORD i = 0; i < 16; ++i) pixels_.push_back((i / 4) * 0x10 + i % 4);
    image_ = MakeImage(4, 4, 24, {}, pixels_, std::vector<BYTE>(16, 0));
  }

  IconBits Load(int cx, int cy, UINT flags = LR_DEFAULTCOLOR) {
    HICON icon = Create(image_, cx, cy, flags);
    EXPECT_NE(icon, nullptr);
    IconBits bits = ReadIconBits(icon);
    DestroyIcon(icon);
    return bits;
  }

  std::vector<DWORD> pixels_;
  std::vector<BYTE> image_;
};

TEST_F(StretchedIcon, ShrinksByTakingTheNearestPixels) {
  const IconBits half = Load(2, 2);
  // Halving keeps the pixels at even coordinates (0,0), (2,0), (0,2) and (2,2), which have colours
  // 0x00, 0x02, 0x20 and 0x22.
  EXPECT_EQ(half.colours, (std::vector<DWORD>{0x00, 0x02, 0x20, 0x22}));
}

TEST_F(StretchedIcon, GrowsByRepeatingPixels) {
  const IconBits twice = Load(8, 4);
  ASSERT_EQ(twice.colours.size(), 32u);
  // Only the width doubles, so each output row of 8 repeats each source pixel twice. Output i=9
  // (row 1, x 1) maps to pixels_[4], the pixel at (0, 1).
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(twice.colours[i], pixels_[i / 2]) << i;
}

TEST_F(StretchedIcon, ZeroSizeMeansTheImagesOwnOrTheSystemSize) {
  EXPECT_EQ(Load(0, 0).width, 4);
  const IconBits standard = Load(0, 0, LR_DEFAULTSIZE);
  EXPECT_EQ(standard.width, kSystemIconSize);
  EXPECT_EQ(standard.height, kSystemIconSize);
}

TEST(CreateIcon, RefusesDamagedImagesAndBadArguments) {
  // A 4-bit image with a 2-entry table and every pixel at index 1, the last valid index.
  const std::vector<BYTE> good =
      MakeImage(4, 4, 4, std::vector<DWORD>(2, 0), std::vector<DWORD>(16, 1), std::vector<BYTE>(16, 0));
  BITMAPINFOHEADER goodHeader;
  std::memcpy(&goodHeader, good.data(), sizeof(goodHeader));
  // Copies `good` with only its header changed, so each case below breaks one field.
  auto withHeader = [&good, goodHeader](auto change) {
    BITMAPINFOHEADER header = goodHeader;
    change(header);
    std::vector<BYTE> image;
    Append(image, header);
    image.insert(image.end(), good.begin() + sizeof(header), good.end());
    return image;
  };
  struct Case {
    const char* what;
    std::vector<BYTE> image;
    DWORD version;
    UINT flags;
    DWORD error;
  };
  // Each case must yield no icon and set its error. "Header only" keeps the 40 header bytes.
  // "Colour table too long" gives 17 entries where 4 bits allow 16. With biClrUsed at 1, index 1
  // lies past the table.
  const Case cases[] = {
      {"one byte short", {good.begin(), good.end() - 1}, kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"header only", {good.begin(), good.begin() + 40}, kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"short header", withHeader([](auto& h) { h.biSize = 12; }), kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"header past the end", withHeader([](auto& h) { h.biSize = 4000; }), kIconResourceVersion, 0,
       ERROR_INVALID_DATA},
      {"no width", withHeader([](auto& h) { h.biWidth = 0; }), kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"too wide", withHeader([](auto& h) { h.biWidth = 300; }), kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"odd height", withHeader([](auto& h) { h.biHeight = 7; }), kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"top-down", withHeader([](auto& h) { h.biHeight = -8; }), kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"two planes", withHeader([](auto& h) { h.biPlanes = 2; }), kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"16 bits", withHeader([](auto& h) { h.biBitCount = 16; }), kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"compressed", withHeader([](auto& h) { h.biCompression = 2; }), kIconResourceVersion, 0, ERROR_INVALID_DATA},
      {"colour table too long", withHeader([](auto& h) { h.biClrUsed = 17; }), kIconResourceVersion, 0,
       ERROR_INVALID_DATA},
      {"index beyond the colour table", withHeader([](auto& h) { h.biClrUsed = 1; }), kIconResourceVersion, 0,
       ERROR_INVALID_DATA},
      {"old version", good, 0x00020000, 0, ERROR_INVALID_PARAMETER},
      {"unknown flag", good, kIconResourceVersion, LR_MONOCHROME, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> image = c.image;
    SetLastError(0);
    EXPECT_EQ(CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, c.version, 0, 0, c.flags),
              nullptr)
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // The good image is also refused when asked for as a cursor (FALSE), or with a negative width.
  std::vector<BYTE> image = good;
  EXPECT_EQ(
      CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), FALSE, kIconResourceVersion, 0, 0, 0),
      nullptr);
  EXPECT_EQ(
      CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, kIconResourceVersion, -1, 0, 0),
      nullptr);
}

// Builds a group directory: the header (reserved 0, type, entry count) followed by the packed
// entries. Type 1 is icons and type 2 cursors.
std::vector<BYTE> GroupOf(const std::vector<GRPICONDIRENTRY>& entries, WORD type = 1) {
  std::vector<BYTE> group;
  Append(group, GRPICONDIR{0, type, static_cast<WORD>(entries.size())});
  for (const auto& entry : entries) Append(group, entry);
  return group;
}

TEST(LookupIconId, PicksTheNearestSizeThenTheBestColourDepth) {
  // Entry fields are width, height, colour count, reserved, planes, bit count, byte size and id. A
  // width and height of 0 stand for 256.
  auto group = GroupOf({
      {16, 16, 16, 0, 1, 4, 296, 1},
      {32, 32, 16, 0, 1, 4, 744, 2},
      {32, 32, 0, 0, 1, 8, 2216, 3},
      {32, 32, 2, 0, 1, 1, 304, 4},
      {48, 48, 0, 0, 1, 32, 9640, 5},
      {0, 0, 0, 0, 1, 32, 40000, 6},
  });
  struct Case {
    int cx, cy;
    UINT flags;
    int id;
  };
  // Size is chosen first, then colour. At 32 the 8-bit entry 3 wins, or the 1-bit entry 4 with
  // LR_MONOCHROME. 20 is nearest 16. 40 is 8 from both 32 and 48, and 48 wins. At 48 only entry 5
  // exists, even for LR_MONOCHROME. 256 picks the 0-sized entry.
  const Case cases[] = {
      {32, 32, LR_DEFAULTCOLOR, 3}, {32, 32, LR_MONOCHROME, 4},   {0, 0, LR_DEFAULTCOLOR, 3},
      {0, 0, LR_DEFAULTSIZE, 3},    {16, 16, LR_DEFAULTCOLOR, 1}, {20, 20, LR_DEFAULTCOLOR, 1},
      {40, 40, LR_DEFAULTCOLOR, 5}, {48, 48, LR_MONOCHROME, 5},   {256, 256, LR_DEFAULTCOLOR, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookupIconIdFromDirectoryEx(group.data(), TRUE, c.cx, c.cy, c.flags), c.id)
        << c.cx << "x" << c.cy << " flags " << c.flags;
  }
}

TEST(LookupIconId, TakesTheColourCountWhenTheBitCountIsMissing) {
  // With bit counts of 0, the colour counts 2 and 16 decide the depth.
  auto group = GroupOf({{32, 32, 2, 0, 0, 0, 304, 7}, {32, 32, 16, 0, 0, 0, 744, 8}});
  EXPECT_EQ(LookupIconIdFromDirectoryEx(group.data(), TRUE, 32, 32, LR_DEFAULTCOLOR), 8);
  EXPECT_EQ(LookupIconIdFromDirectoryEx(group.data(), TRUE, 32, 32, LR_MONOCHROME), 7);
}

TEST(LookupIconId, RefusesWhatIsNoIconDirectory) {
  auto cursors = GroupOf({{32, 32, 16, 0, 1, 4, 744, 1}}, 2);
  auto empty = GroupOf({});
  auto icons = GroupOf({{32, 32, 16, 0, 1, 4, 744, 1}});
  // A cursor directory (type 2) is refused with ERROR_INVALID_DATA, as is an empty one. An icon
  // directory asked for as cursors gets ERROR_INVALID_PARAMETER. A null pointer gives 0.
  EXPECT_EQ(LookupIconIdFromDirectoryEx(cursors.data(), TRUE, 32, 32, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(LookupIconIdFromDirectoryEx(empty.data(), TRUE, 32, 32, 0), 0);
  EXPECT_EQ(LookupIconIdFromDirectoryEx(icons.data(), FALSE, 32, 32, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(LookupIconIdFromDirectoryEx(nullptr, TRUE, 32, 32, 0), 0);
}

TEST(IconHandles, AreRefusedOnceDestroyedOrWhenForeign) {
  auto image = MakeImage(2, 2, 24, {}, {1, 2, 3, 4}, {0, 0, 0, 0});
  HICON icon = Create(image);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  // A second destroy, and GetIconInfo after the first, both fail with ERROR_INVALID_CURSOR_HANDLE.
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
  EXPECT_FALSE(GetIconInfo(icon, &info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);

  // The bitmaps outlive the icon until deleted.
  EXPECT_EQ(GetObjectW(info.hbmColor, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
  BITMAP bitmap{};
  // A buffer one byte short of a BITMAP gets nothing.
  EXPECT_EQ(GetObjectW(info.hbmColor, sizeof(bitmap) - 1, &bitmap), 0);
  BYTE bits[6] = {};
  // The colour bitmap has four bytes a pixel. The top-left pixel's colour 1 is at byte 0 and the
  // next pixel's colour 2 at byte 4. Only 6 of the row's 8 bytes are asked for.
  EXPECT_EQ(GetBitmapBits(info.hbmColor, sizeof(bits), bits), 6);
  EXPECT_EQ(bits[0], 1);
  EXPECT_EQ(bits[4], 2);
  EXPECT_TRUE(DeleteObject(info.hbmColor));
  EXPECT_TRUE(DeleteObject(info.hbmMask));
  // A bitmap deleted once cannot be deleted again.
  EXPECT_FALSE(DeleteObject(info.hbmColor));
  EXPECT_EQ(GetObjectW(info.hbmMask, sizeof(bitmap), &bitmap), 0);
  EXPECT_EQ(GetBitmapBits(&bitmap, sizeof(bits), bits), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace vhtest::icon
