/*
 * Rebuilds a standalone .ico file from a group icon resource. ExtractIcon reads and checks the
 * group header. For each group entry it fetches the RT_ICON resource that entry names and checks
 * its size against the entry. It then records an ICONDIRENTRY that holds a file offset in place of
 * the resource number. Entries and image bytes collect in two separate buffers, so each offset is
 * known before the file is put together as header, then entries, then images.
 */
#include "icon_extract.h"

#include "resource_bytes.h"
#include "resources/icon_format.h"

#include <cstring>

namespace vh::iconx {
namespace {

// Copies the value's bytes as they lie in memory onto the end of out, so what is written follows
// sizeof(T) and the struct's member layout exactly.
template <typename T>
void Append(std::vector<BYTE>& out, const T& value) {
  const auto at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

}  // namespace

std::optional<std::vector<BYTE>> ExtractIcon(HMODULE module, LPCWSTR name, WORD language, std::string& error) {
  auto group = ResourceBytes(module, RT_GROUP_ICON, name, language, error);
  if (!group) return std::nullopt;
  GRPICONDIR header;
  if (group->size() < sizeof(header)) {
    error = "group icon " + DescribeName(name) + " is too short";
    return std::nullopt;
  }
  std::memcpy(&header, group->data(), sizeof(header));
  // Dividing the bytes after the header by the entry size avoids multiplying idCount, so the
  // comparison cannot overflow; a group holding fewer entries than idCount counts as damaged.
  if (header.idReserved != 0 || header.idType != kIconResourceType || header.idCount == 0 ||
      (group->size() - sizeof(header)) / sizeof(GRPICONDIRENTRY) < header.idCount) {
    error = "group icon " + DescribeName(name) + " is damaged";
    return std::nullopt;
  }

  std::vector<BYTE> entries;
  std::vector<BYTE> images;
  // Images begin right after the header and all entries: with a 6-byte ICONDIR and 16-byte
  // entries, two entries put the first image at 6+2*16=38.
  const auto firstImage = static_cast<DWORD>(sizeof(ICONDIR) + std::size_t{header.idCount} * sizeof(ICONDIRENTRY));
  for (WORD i = 0; i < header.idCount; ++i) {
    GRPICONDIRENTRY entry;
    std::memcpy(&entry, group->data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
    auto image = ResourceBytes(module, RT_ICON, MAKEINTRESOURCEW(entry.nId), language, error);
    if (!image) return std::nullopt;
    // The offsets below add up the actual image sizes, so a size that disagrees with its entry
    // would leave the file's directory wrong.
    if (image->size() != entry.dwBytesInRes) {
      error = "icon image " + std::to_string(entry.nId) + " has " + std::to_string(image->size()) +
              " bytes, its group entry says " + std::to_string(entry.dwBytesInRes);
      return std::nullopt;
    }
    Append(entries, ICONDIRENTRY{entry.bWidth, entry.bHeight, entry.bColorCount, entry.bReserved, entry.wPlanes,
                                 entry.wBitCount, entry.dwBytesInRes, firstImage + static_cast<DWORD>(images.size())});
    images.insert(images.end(), image->begin(), image->end());
  }
  std::vector<BYTE> ico;
  Append(ico, ICONDIR{0, kIconResourceType, header.idCount});
  ico.insert(ico.end(), entries.begin(), entries.end());
  ico.insert(ico.end(), images.begin(), images.end());
  return ico;
}

}  // namespace vh::iconx
