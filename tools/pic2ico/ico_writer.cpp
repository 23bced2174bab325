/*
 * Turns a parsed picture into the bytes of a .ico file holding one 4-bit image. Image builds the
 * bitmap: a BITMAPINFOHEADER, one RGBQUAD for each entry of the standard palette, the colour rows
 * from bottom to top, then a mask of zeros. WriteIco puts a one-entry icon directory in front of
 * it, with the entry pointing just past the directory. Append copies each struct's in-memory
 * bytes, so fields are written in the host's byte order and layout.
 */
#include "ico_writer.h"

#include "standard_palette.h"
#include "resources/icon_format.h"

#include <cstring>

namespace vh::pic {
namespace {

constexpr WORD kBitCount = 4;

// Grows the vector by sizeof(T) and copies the object's raw bytes, including any padding, onto the
// end.
template <typename T>
void Append(std::vector<std::uint8_t>& out, const T& value) {
  const auto at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

std::vector<std::uint8_t> Image(const Picture& picture) {
  const auto width = static_cast<DWORD>(picture.width);
  const auto height = static_cast<DWORD>(picture.height);
  const DWORD colourRow = DibRowBytes(width, kBitCount);
  const DWORD maskRow = DibRowBytes(width, 1);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = picture.width;
  // An icon bitmap's height counts the colour rows and the mask rows together, so a 16x16 picture
  // gets biHeight 32.
  header.biHeight = picture.height * 2;
  header.biPlanes = 1;
  header.biBitCount = kBitCount;
  header.biCompression = BI_RGB;
  header.biSizeImage = (colourRow + maskRow) * height;

  std::vector<std::uint8_t> image;
  Append(image, header);
  for (const PaletteColour& colour : kStandardPalette) Append(image, RGBQUAD{colour.blue, colour.green, colour.red, 0});
  for (DWORD row = 0; row < height; ++row) {
    const DWORD y = height - 1 - row;  // bitmap rows run bottom-up
    std::vector<std::uint8_t> bits(colourRow, 0);
    for (DWORD x = 0; x < width; ++x) {
      const std::uint8_t index = picture.indices[y * width + x];
      // Two pixels go in each byte, with the even x in the high nibble: indices 3 and 5 at x 0 and
      // 1 give the byte 0x35.
      bits[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
    image.insert(image.end(), bits.begin(), bits.end());
  }
  // The mask rows come after all the colour rows and are left as zeros.
  image.resize(image.size() + std::size_t{maskRow} * height, 0);
  return image;
}

}  // namespace

std::vector<std::uint8_t> WriteIco(const Picture& picture) {
  const std::vector<std::uint8_t> image = Image(picture);
  std::vector<std::uint8_t> file;
  file.reserve(sizeof(ICONDIR) + sizeof(ICONDIRENTRY) + image.size());
  Append(file, ICONDIR{0, kIconResourceType, 1});
  // Taking the value modulo 256 writes a 256-pixel side as 0, which the icon directory reads as
  // 256.
  const ICONDIRENTRY entry{static_cast<BYTE>(picture.width % 256),
                           static_cast<BYTE>(picture.height % 256),
                           static_cast<BYTE>(kStandardPalette.size()),
                           0,
                           1,
                           kBitCount,
                           static_cast<DWORD>(image.size()),
                           static_cast<DWORD>(sizeof(ICONDIR) + sizeof(ICONDIRENTRY))};
  Append(file, entry);
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

}  // namespace vh::pic
