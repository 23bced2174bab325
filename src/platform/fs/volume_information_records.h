// Filling the records of the volume information queries, shared by the
// file-system drivers: the fixed part, then as much text as fits.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "machine/machine_config.h"
#include "ntstatus.h"

namespace vh {

// The size of a class's record without its text; 0 for a class no driver answers.
std::uint32_t SmallestVolumeRecord(std::uint32_t infoClass);

// The text bytes that fit behind a record's fixed part, in whole characters.
std::uint32_t TextBytesThatFit(std::uint32_t outLength, std::uint32_t headerBytes, std::u16string_view text);

// The fixed part, then as much of the text as fits; a cut text is a warning.
NTSTATUS PutRecordWithText(void* out, std::uint32_t outLength, const void* header, std::uint32_t headerBytes,
                           std::u16string_view text, std::uint32_t& returned);

template <typename Record>
NTSTATUS PutRecord(const Record& record, void* out, std::uint32_t& returned) {
  std::memcpy(out, &record, sizeof record);
  returned = sizeof record;
  return STATUS_SUCCESS;
}

// The device record of a drive, from the drive's type.
NTSTATUS PutDeviceInformation(const Drive& drive, void* out, std::uint32_t& returned);

// The file-system attribute record with the file system's name.
NTSTATUS PutAttributeInformation(std::u16string_view name, ULONG attributes, LONG longestName, void* out,
                                 std::uint32_t outLength, std::uint32_t& returned);

}  // namespace vh
