/*
 * Decodes one icon image (a BITMAPINFOHEADER, then the colour table, colour bits and mask bits)
 * into top-down IconPixels, and resizes pixels by nearest-pixel sampling. DecodeIconImage checks
 * the header and the total size before it reads anything, so the pixel loop can index the buffer
 * freely; only palette indices are checked per pixel. StretchIcon works on pixels that are already
 * decoded and does no checks of its own.
 */
#include "resources/icon_image.h"

#include "resources/icon_format.h"

#include <cstring>

namespace vh::win32 {
namespace {

// Caps each side so that every size worked out below stays small: with sides of at most 256 and a
// palette of at most 256 entries, the sum checked against the image's size cannot overflow.
constexpr LONG kMaxIconSide = 256;

bool SupportedBitCount(WORD bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

}  // namespace

std::optional<IconPixels> DecodeIconImage(std::span<const BYTE> image) {
  BITMAPINFOHEADER header;
  if (image.size() < sizeof(header)) return std::nullopt;
  std::memcpy(&header, image.data(), sizeof(header));
  if (header.biSize < sizeof(header) || header.biSize > image.size()) return std::nullopt;
  if (header.biWidth <= 0 || header.biWidth > kMaxIconSide || header.biHeight <= 0 || header.biHeight % 2 != 0 ||
      header.biHeight / 2 > kMaxIconSide) {
    return std::nullopt;
  }
  if (header.biPlanes != 1 || !SupportedBitCount(header.biBitCount) || header.biCompression != BI_RGB) {
    return std::nullopt;
  }
  const auto width = static_cast<DWORD>(header.biWidth);
  const auto height = static_cast<DWORD>(header.biHeight / 2);
  const DWORD bits = header.biBitCount;
  // Paletted depths have 2^bits colours (4 bits gives 16). 24- and 32-bit images have none, so for
  // them any non-zero biClrUsed is refused below.
  const DWORD maxColours = bits <= 8 ? DWORD{1} << bits : 0;
  if (header.biClrUsed > maxColours) return std::nullopt;
  const DWORD paletteCount = header.biClrUsed != 0 ? header.biClrUsed : maxColours;

  const std::size_t paletteAt = header.biSize;
  const std::size_t colourAt = paletteAt + std::size_t{paletteCount} * sizeof(RGBQUAD);
  const std::size_t colourRow = DibRowBytes(width, bits);
  const std::size_t maskAt = colourAt + colourRow * height;
  const std::size_t maskRow = DibRowBytes(width, 1);
  // Example: 32 pixels wide at 4 bits gives colour rows of (128 + 31) / 32 * 4 = 16 bytes and mask
  // rows of (32 + 31) / 32 * 4 = 4 bytes. The image must reach the end of the mask's last row.
  if (maskAt + maskRow * height > image.size()) return std::nullopt;

  IconPixels pixels;
  pixels.width = static_cast<int>(width);
  pixels.height = static_cast<int>(height);
  pixels.colours.resize(std::size_t{width} * height);
  pixels.transparent.resize(pixels.colours.size());
  for (DWORD y = 0; y < height; ++y) {
    const DWORD row = height - 1 - y;  // bitmap rows run bottom-up
    const BYTE* colourBits = image.data() + colourAt + row * colourRow;
    const BYTE* maskBits = image.data() + maskAt + row * maskRow;
    for (DWORD x = 0; x < width; ++x) {
      DWORD colour = 0;
      if (bits <= 8) {
        const DWORD bitOffset = x * bits;
        // Pixels are packed from the high bit down. At 4 bits, x = 1 sits at bit offset 4, is
        // shifted by 8 - 4 - 4 = 0 and is masked with 15.
        const DWORD index = (colourBits[bitOffset / 8] >> (8 - bits - bitOffset % 8)) & (maxColours - 1);
        // A biClrUsed smaller than 2^bits leaves some indices with no entry in the colour table.
        if (index >= paletteCount) return std::nullopt;
        const BYTE* entry = image.data() + paletteAt + index * sizeof(RGBQUAD);
        colour = DWORD{entry[0]} | DWORD{entry[1]} << 8 | DWORD{entry[2]} << 16;
      } else {
        const BYTE* pixel = colourBits + x * (bits / 8);
        colour = DWORD{pixel[0]} | DWORD{pixel[1]} << 8 | DWORD{pixel[2]} << 16;
        if (bits == 32) colour |= DWORD{pixel[3]} << 24;
      }
      const std::size_t at = std::size_t{y} * width + x;
      pixels.colours[at] = colour;
      // Mask rows hold 1 bit a pixel, high bit first.
      pixels.transparent[at] = static_cast<BYTE>((maskBits[x / 8] >> (7 - x % 8)) & 1);
    }
  }
  return pixels;
}

IconPixels StretchIcon(const IconPixels& pixels, int width, int height) {
  IconPixels out;
  out.width = width;
  out.height = height;
  const auto outSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  out.colours.reserve(outSize);
  out.transparent.reserve(outSize);
  for (int y = 0; y < height; ++y) {
    // Each output pixel takes the source pixel at the same proportional position, rounded down.
    // Shrinking 32 rows to 16 reads source row 2*y, and stretching 16 rows to 32 reads each source
    // row twice. A width or height of 0 gives empty vectors.
    const int sourceY = y * pixels.height / height;
    for (int x = 0; x < width; ++x) {
      const auto at = static_cast<std::size_t>(sourceY * pixels.width + x * pixels.width / width);
      out.colours.push_back(pixels.colours[at]);
      out.transparent.push_back(pixels.transparent[at]);
    }
  }
  return out;
}

}  // namespace vh::win32
