// Damage done to an NTFS image on purpose, byte by byte where the volume
// keeps it, for the tests of damaged volumes: MFT records (with their
// mirror's copies) and the volume bitmap. Failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vhtest::e2e {

void Overwrite(const std::string& image, std::int64_t offset, const std::string& bytes);

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& bytes, std::int64_t at, int length);
std::string LittleEndianBytes(std::uint64_t value, int length);

// Where the first attribute of a type starts in a record read with its
// fixups undone.
std::int64_t AttributeOffset(const std::vector<std::uint8_t>& record, std::uint32_t type);

// Bytes at a place of an MFT record, in the MFT and in the mirror's copy
// when it has one. They must miss the fixup places at each sector's end,
// which hold the update sequence number on disk.
void OverwriteRecordBytes(const std::string& image, std::int64_t record, std::int64_t byte, const std::string& bytes);

// The non-resident header field at `field` of the first attribute of a type.
void SetNonresidentField(const std::string& image, std::int64_t record, std::uint32_t type, std::int64_t field,
                         std::uint64_t value);

}  // namespace vhtest::e2e
