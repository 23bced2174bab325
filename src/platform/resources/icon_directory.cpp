#include "resources/icon_format.h"
#include "win32/icons.h"
#include "win32/last_error.h"
#include "resources/module_table.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A directory read from a caller's buffer is trusted to be whole, as the
// real call trusts it; one inside a loaded section is read no further than
// the section's end.
std::size_t ReadableBytes(const BYTE* presbits) {
  auto section = vh::win32::SectionFrom(presbits);
  return section.empty() ? std::numeric_limits<std::size_t>::max() : section.size();
}

int Side(BYTE stored) { return stored == 0 ? 256 : stored; }

int BitsPerPixel(const GRPICONDIRENTRY& entry) {
  if (entry.wBitCount != 0) return entry.wBitCount * (entry.wPlanes == 0 ? 1 : entry.wPlanes);
  int bits = 1;
  while (bits < 8 && (1 << bits) < entry.bColorCount) ++bits;
  return entry.bColorCount == 0 ? 8 : bits;
}

// Lower is better: colour depths at or below the wanted one come before
// deeper ones, the nearest first.
int ColourDistance(int bits, int wanted) { return bits <= wanted ? wanted - bits : 1000 + bits - wanted; }

}  // namespace

int LookupIconIdFromDirectoryEx(PBYTE presbits, BOOL fIcon, int cxDesired, int cyDesired, UINT Flags) {
  if (!presbits || !fIcon || cxDesired < 0 || cyDesired < 0 || (Flags & ~(LR_MONOCHROME | LR_DEFAULTSIZE)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t readable = ReadableBytes(presbits);
  GRPICONDIR header;
  if (readable < sizeof(header)) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  std::memcpy(&header, presbits, sizeof(header));
  if (header.idReserved != 0 || header.idType != kIconResourceType || header.idCount == 0 ||
      (readable - sizeof(header)) / sizeof(GRPICONDIRENTRY) < header.idCount) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const int width = cxDesired == 0 ? kSystemIconSize : cxDesired;
  const int height = cyDesired == 0 ? kSystemIconSize : cyDesired;
  const int wantedBits = (Flags & LR_MONOCHROME) ? 1 : kDisplayBitsPerPixel;
  int bestId = 0;
  int bestSize = std::numeric_limits<int>::max();
  int bestColour = std::numeric_limits<int>::max();
  for (WORD i = 0; i < header.idCount; ++i) {
    GRPICONDIRENTRY entry;
    std::memcpy(&entry, presbits + sizeof(header) + i * sizeof(entry), sizeof(entry));
    const int size = std::abs(Side(entry.bWidth) - width) + std::abs(Side(entry.bHeight) - height);
    const int colour = ColourDistance(BitsPerPixel(entry), wantedBits);
    if (size < bestSize || (size == bestSize && colour < bestColour)) {
      bestId = entry.nId;
      bestSize = size;
      bestColour = colour;
    }
  }
  return bestId;
}
