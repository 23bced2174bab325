/*
 * Fills the fixed-size records of the volume information queries, and the records that end in
 * UTF-16 text. For those it copies the fixed part, then as many whole characters as the caller's
 * buffer holds, and reports the bytes written in returned.
 */
#include "fs/volume_information_records.h"

#include <algorithm>

#include "nt/ntdef.h"
#include "ntfsctl.h"

namespace vh {

std::uint32_t SmallestVolumeRecord(std::uint32_t infoClass) {
  switch (infoClass) {
    case FileFsVolumeInformation: return sizeof(FILE_FS_VOLUME_INFORMATION);
    case FileFsSizeInformation: return sizeof(FILE_FS_SIZE_INFORMATION);
    case FileFsDeviceInformation: return sizeof(FILE_FS_DEVICE_INFORMATION);
    case FileFsAttributeInformation: return sizeof(FILE_FS_ATTRIBUTE_INFORMATION);
    default: return 0;
  }
}

std::uint32_t TextBytesThatFit(std::uint32_t outLength, std::uint32_t headerBytes, std::u16string_view text) {
  // Room is rounded down to an even count so that no half character is copied; outLength must not
  // be below headerBytes. Example: 23 bytes behind a 12-byte part leave 11, cut to 10, which is
  // five characters.
  const std::uint32_t room = (outLength - headerBytes) & ~1u;
  return std::min(room, static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
}

NTSTATUS PutRecordWithText(void* out, std::uint32_t outLength, const void* header, std::uint32_t headerBytes,
                           std::u16string_view text, std::uint32_t& returned) {
  const std::uint32_t bytes = TextBytesThatFit(outLength, headerBytes, text);
  std::memcpy(out, header, headerBytes);
  std::memcpy(static_cast<std::uint8_t*>(out) + headerBytes, text.data(), bytes);
  returned = headerBytes + bytes;
  // A cut text still reports the bytes copied, along with the overflow warning.
  return bytes < text.size() * sizeof(char16_t) ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

NTSTATUS PutDeviceInformation(const Drive& drive, void* out, std::uint32_t& returned) {
  // Starts as a mounted fixed disk. Other drive types add characteristics, and a CD-ROM also
  // changes the device type.
  FILE_FS_DEVICE_INFORMATION info{FILE_DEVICE_DISK, FILE_DEVICE_IS_MOUNTED};
  switch (drive.type) {
    case DriveType::Fixed: break;
    case DriveType::Removable: info.Characteristics |= FILE_REMOVABLE_MEDIA; break;
    case DriveType::CdRom:
      info.DeviceType = FILE_DEVICE_CD_ROM;
      info.Characteristics |= FILE_REMOVABLE_MEDIA | FILE_READ_ONLY_DEVICE;
      break;
    case DriveType::RamDisk: info.Characteristics |= FILE_VIRTUAL_VOLUME; break;
    case DriveType::Remote: info.Characteristics |= FILE_REMOTE_DEVICE; break;
  }
  return PutRecord(info, out, returned);
}

NTSTATUS PutAttributeInformation(std::u16string_view name, ULONG attributes, LONG longestName, void* out,
                                 std::uint32_t outLength, std::uint32_t& returned) {
  FILE_FS_ATTRIBUTE_INFORMATION info{};
  info.FileSystemAttributes = attributes;
  info.MaximumComponentNameLength = longestName;
  info.FileSystemNameLength = TextBytesThatFit(outLength, FILE_FS_ATTRIBUTE_INFORMATION_HEADER, name);  // as copied
  return PutRecordWithText(out, outLength, &info, FILE_FS_ATTRIBUTE_INFORMATION_HEADER, name, returned);
}

}  // namespace vh
