/*
 * Reads an in-memory .ico file into its images. It copies the ICONDIR header, checks the reserved
 * field, the type and a nonzero count, and checks that the directory fits. Then it copies each
 * ICONDIRENTRY along with the image bytes it points at. Any problem returns nullopt and sets
 * error; the input span is only read.
 */
#include "ico_file.h"

#include <cstring>

namespace vh::rc {

std::optional<std::vector<IcoImage>> ReadIcoFile(std::span<const std::uint8_t> file, std::string& error) {
  ICONDIR header;
  if (file.size() < sizeof(header)) {
    error = "too short for an icon file";
    return std::nullopt;
  }
  std::memcpy(&header, file.data(), sizeof(header));
  if (header.idReserved != 0 || header.idType != kIconResourceType || header.idCount == 0) {
    error = "not an icon file";
    return std::nullopt;
  }
  // Dividing the remaining bytes by the entry size, rather than multiplying the count by it, means
  // the check cannot overflow.
  if ((file.size() - sizeof(header)) / sizeof(ICONDIRENTRY) < header.idCount) {
    error = "icon directory runs past the end of the file";
    return std::nullopt;
  }
  std::vector<IcoImage> images(header.idCount);
  for (std::size_t i = 0; i < images.size(); ++i) {
    ICONDIRENTRY& entry = images[i].entry;
    std::memcpy(&entry, file.data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
    // The offset is compared first so that the subtraction cannot wrap. Only then must the image
    // length fit in the bytes that remain after it.
    if (entry.dwImageOffset > file.size() || file.size() - entry.dwImageOffset < entry.dwBytesInRes) {
      error = "image " + std::to_string(i + 1) + " lies outside the file";
      return std::nullopt;
    }
    const auto begin = file.begin() + entry.dwImageOffset;
    images[i].bytes.assign(begin, begin + entry.dwBytesInRes);
  }
  return images;
}

}  // namespace vh::rc
