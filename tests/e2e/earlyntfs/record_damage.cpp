/*
 * Writes chosen bytes straight into an NTFS image file to damage MFT records for tests.
 * AttributeOffset walks a record read through NtfsReference, starting at the offset held at 0x14
 * and stepping by each attribute's length at +4, to the first attribute of a type.
 * SetNonresidentField hands an 8-byte little-endian value at that attribute plus `field` to
 * OverwriteRecordBytes, which writes it at the record's place in the MFT and, for records the
 * mirror holds, in the mirror too. A change must stay inside one sector and clear of its last two
 * bytes.
 */
#include "record_damage.h"

#include <fstream>
#include <stdexcept>

#include "ntfs_reference.h"

namespace vhtest::e2e {
namespace {

constexpr std::int64_t kSectorBytes = 512;

}  // namespace

void Overwrite(const std::string& image, std::int64_t offset, const std::string& bytes) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& bytes, std::int64_t at, int length) {
  std::uint64_t value = 0;
  // Reads from the highest byte down, so the byte at `at` ends least significant: bytes 0x34 0x12
  // with length 2 give 0x1234. bytes.at throws std::out_of_range past the record's end.
  for (int i = length - 1; i >= 0; --i) value = value << 8 | bytes.at(static_cast<std::size_t>(at + i));
  return value;
}

std::string LittleEndianBytes(std::uint64_t value, int length) {
  std::string bytes;
  for (int i = 0; i < length; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

std::int64_t AttributeOffset(const std::vector<std::uint8_t>& record, std::uint32_t type) {
  std::int64_t at = static_cast<std::int64_t>(LittleEndian(record, 0x14, 2));
  while (LittleEndian(record, at, 4) != type) {
    // 0xFFFFFFFF marks the end of the attribute list, so a type not found before it is an error.
    if (LittleEndian(record, at, 4) == 0xFFFFFFFF) throw std::runtime_error("no such attribute");
    at += static_cast<std::int64_t>(LittleEndian(record, at + 4, 4));
  }
  return at;
}

void OverwriteRecordBytes(const std::string& image, std::int64_t record, std::int64_t byte, const std::string& bytes) {
  const auto last = byte + static_cast<std::int64_t>(bytes.size()) - 1;
  // With 512-byte sectors, byte 508 and 4 bytes end at 511, which is at or past 510, and are
  // refused. So are bytes 510 to 513, which span two sectors.
  if (byte / kSectorBytes != last / kSectorBytes || last % kSectorBytes >= kSectorBytes - 2) {
    throw std::runtime_error("the change covers a fixup place");
  }
  const vhtest::NtfsReference volume(image);
  Overwrite(image, volume.RecordByteOffset(record, byte), bytes);
  // Only records below the mirror's record count have a copy there. The same bytes go at the same
  // place in that copy, so the two stay alike.
  if (record < volume.Facts().mftMirrorRecords) Overwrite(image, volume.MirrorRecordOffset(record) + byte, bytes);
}

void SetNonresidentField(const std::string& image, std::int64_t recordNumber, std::uint32_t type, std::int64_t field,
                         std::uint64_t value) {
  const std::vector<std::uint8_t> record = vhtest::NtfsReference(image).Record(recordNumber);
  OverwriteRecordBytes(image, recordNumber, AttributeOffset(record, type) + field, LittleEndianBytes(value, 8));
}

}  // namespace vhtest::e2e
