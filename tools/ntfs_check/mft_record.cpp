/*
 * Parses one raw MFT record buffer with every offset checked. ApplyFixups must run first on a
 * buffer read from disk: it checks the update sequence and puts back the words it replaced at each
 * block end. ForEachAttribute then walks the attribute records, checking each record's length and
 * its name and value offsets before it hands the record to the caller. AttributeName decodes a
 * record's name. Fields are assembled byte by byte as little-endian, whatever the host's byte
 * order or alignment.
 */
#include "mft_record.h"

#include <cstring>

#include "ntfs_names.h"

namespace vh::ntfs_check {
namespace {

constexpr std::size_t kBlockSize = NTFS_BLOCK_SIZE;

std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Load32(const std::uint8_t* p) { return Load16(p) | (std::uint32_t{Load16(p + 2)} << 16); }

}  // namespace

bool ApplyFixups(std::span<std::uint8_t> record, std::string& why) {
  if (record.size() < kBlockSize || record.size() % kBlockSize != 0) {
    why = "record size is not a multiple of 512 bytes";
    return false;
  }
  const std::size_t arrayOffset = Load16(record.data() + 4);
  const std::size_t arrayCount = Load16(record.data() + 6);
  const std::size_t blocks = record.size() / kBlockSize;
  // The count is one word for the sequence number plus one per 512-byte block, so a 1024-byte
  // record has 3; the array must end before the first block's last word, which it protects.
  if (arrayOffset % 2 != 0 || arrayCount != blocks + 1 || arrayOffset + 2 * arrayCount > kBlockSize - 2) {
    why = "update sequence array is malformed";
    return false;
  }
  const std::uint8_t* array = record.data() + arrayOffset;
  // Every block is checked before any is changed, so a failure leaves the record as it was.
  for (std::size_t block = 0; block < blocks; ++block) {
    std::uint8_t* end = record.data() + (block + 1) * kBlockSize - 2;
    if (std::memcmp(end, array, 2) != 0) {
      why = "update sequence number does not match at the end of sector " + std::to_string(block);
      return false;
    }
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    // Block k's saved word is at array entry k + 1, since entry 0 is the sequence number.
    std::memcpy(record.data() + (block + 1) * kBlockSize - 2, array + 2 * (block + 1), 2);
  }
  return true;
}

bool ForEachAttribute(std::span<const std::uint8_t> record,
                      const std::function<void(const ATTR_RECORD& attribute)>& visit, std::string& why) {
  const std::uint8_t* base = record.data();
  const std::size_t bytesInUse = Load32(base + offsetof(MFT_RECORD, bytes_in_use));
  std::size_t offset = Load16(base + offsetof(MFT_RECORD, attrs_offset));
  // Offsets are later checked against bytes in use, so bytes in use must itself fit within the
  // record.
  if (bytesInUse > record.size() || offset % 8 != 0 || offset >= bytesInUse) {
    why = "record header is damaged";
    return false;
  }
  while (offset + 4 <= bytesInUse) {
    const std::uint32_t type = Load32(base + offset);
    if (type == le32_to_cpu(AT_END)) return true;
    // The 16 bytes hold the length, non-resident flag, name length and name offset read next; a
    // shorter remainder falls out to the run-past error.
    if (offset + 16 > bytesInUse) break;
    const std::size_t length = Load32(base + offset + 4);
    const bool nonResident = base[offset + 8] != 0;
    const std::size_t headerSize = nonResident ? 0x40 : 0x18;
    // Lengths must be at least the resident (0x18) or non-resident (0x40) header and a multiple of
    // 8, keeping the next record aligned and inside the bytes in use.
    if (length < headerSize || length % 8 != 0 || length > bytesInUse - offset) {
      why = AttributeTypeName(type) + " attribute record at offset " + std::to_string(offset) + " does not fit";
      return false;
    }
    const std::size_t nameEnd = Load16(base + offset + 10) + 2 * std::size_t{base[offset + 9]};
    // A non-resident record is checked up to its mapping pairs offset, a resident one to the end
    // of its value; for example, value offset 0x18 plus length 0x48 needs a record length of at
    // least 0x60.
    const std::size_t valueEnd = nonResident ? Load16(base + offset + 0x20)
                                             : Load16(base + offset + 0x14) + std::size_t{Load32(base + offset + 0x10)};
    if (nameEnd > length || valueEnd > length) {
      why = AttributeTypeName(type) + " attribute record at offset " + std::to_string(offset) +
            " points outside itself";
      return false;
    }
    // visit runs only after these checks, so it may read the name and value within the record's
    // length.
    visit(*reinterpret_cast<const ATTR_RECORD*>(base + offset));
    offset += length;
  }
  why = "attribute records run past the bytes in use";
  return false;
}

std::string AttributeName(const ATTR_RECORD& attribute) {
  // The name offset counts from the start of the attribute record and the length in UTF-16 units,
  // the bounds ForEachAttribute checks.
  const auto* name = reinterpret_cast<const ntfschar*>(reinterpret_cast<const std::uint8_t*>(&attribute) +
                                                      le16_to_cpu(attribute.name_offset));
  return NameToUtf8(name, attribute.name_length);
}

}  // namespace vh::ntfs_check
