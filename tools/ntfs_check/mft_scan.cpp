/*
 * Checks every MFT record within the MFT's initialized data against the MFT bitmap and against its
 * own header, and reports each problem as a line of text. ScanMft reads the bitmap once and then
 * reads each record into one reused buffer. It rejects records that cannot be read, that are
 * marked BAAD or that are not FILE records, then applies the fixups. Next it compares the in-use
 * flag with the bitmap bit and checks the stored number and sizes, and only then hands the record
 * to visit. A last pass reports bitmap bits that are set past the initialized data.
 */
#include "mft_scan.h"

#include <cstring>

#include "mft_record.h"

namespace vh::ntfs_check {
namespace {

std::string RecordText(std::int64_t number) { return "MFT record " + std::to_string(number); }

std::vector<std::uint8_t> ReadMftBitmap(ntfs_volume* volume, std::vector<std::string>& problems) {
  // The buffer is sized from the bitmap's data size. A short read empties it, and ScanMft then
  // returns before checking any record.
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(volume->mftbmp_na->data_size));
  s64 got = ntfs_attr_pread(volume->mftbmp_na, 0, static_cast<s64>(bitmap.size()), bitmap.data());
  if (got != static_cast<s64>(bitmap.size())) {
    problems.push_back("cannot read the MFT bitmap ($MFT $BITMAP)");
    bitmap.clear();
  }
  return bitmap;
}

bool BitSet(const std::vector<std::uint8_t>& bitmap, std::int64_t bit) {
  const auto byte = static_cast<std::size_t>(bit / 8);
  // A bit past the end of the bitmap counts as clear, so such records are taken as free. For bit
  // 13 the code tests bit 5 of byte 1.
  return byte < bitmap.size() && (bitmap[byte] >> (bit % 8) & 1) != 0;
}

}  // namespace

void ScanMft(ntfs_volume* volume, std::vector<std::string>& problems,
             const std::function<void(std::int64_t number, std::span<const std::uint8_t> record)>& visit) {
  const std::size_t recordSize = volume->mft_record_size;
  // Only whole records inside the initialized data are scanned, because the integer division drops
  // a trailing partial record.
  const std::int64_t records = volume->mft_na->initialized_size / static_cast<s64>(recordSize);
  const std::vector<std::uint8_t> bitmap = ReadMftBitmap(volume, problems);
  if (bitmap.empty()) return;
  std::vector<std::uint8_t> record(recordSize);
  for (std::int64_t number = 0; number < records; ++number) {
    const bool inBitmap = BitSet(bitmap, number);
    s64 got = ntfs_attr_pread(volume->mft_na, number * static_cast<s64>(recordSize), static_cast<s64>(recordSize),
                              record.data());
    if (got != static_cast<s64>(recordSize)) {
      problems.push_back("cannot read " + RecordText(number));
      continue;
    }
    if (std::memcmp(record.data(), "BAAD", 4) == 0) {
      problems.push_back(RecordText(number) + " is marked BAAD (an incomplete multi-sector write)");
      continue;
    }
    if (std::memcmp(record.data(), "FILE", 4) != 0) {
      // A slot that is neither FILE nor BAAD is reported only when the bitmap marks it in use.
      if (inBitmap) problems.push_back(RecordText(number) + " is in use in the MFT bitmap but holds no file record");
      continue;
    }
    std::string why;
    if (!ApplyFixups(record, why)) {
      problems.push_back(RecordText(number) + " has invalid fixups: " + why);
      continue;
    }
    const auto* header = reinterpret_cast<const MFT_RECORD*>(record.data());
    const bool inUse = (header->flags & MFT_RECORD_IN_USE) != 0;
    if (inUse != inBitmap) {
      problems.push_back(RecordText(number) + (inUse ? " is in use but free in the MFT bitmap"
                                                     : " is free but marked in use in the MFT bitmap"));
    }
    if (!inUse) continue;
    // The stored number is read only when usa_ofs lies at or past the end of that field. A header
    // whose update sequence array begins earlier is not taken to carry a number.
    if (le16_to_cpu(header->usa_ofs) >= offsetof(MFT_RECORD, mft_record_number) + 4 &&
        le32_to_cpu(header->mft_record_number) != static_cast<std::uint32_t>(number)) {
      problems.push_back(RecordText(number) + " carries the number " +
                         std::to_string(le32_to_cpu(header->mft_record_number)));
    }
    // A record with bad sizes is reported and kept from visit. So visit only sees records whose
    // allocated size equals the volume's record size and whose used bytes fit in it.
    if (le32_to_cpu(header->bytes_allocated) != recordSize || le32_to_cpu(header->bytes_in_use) > recordSize) {
      problems.push_back(RecordText(number) + " has a damaged header (sizes do not fit the record)");
      continue;
    }
    visit(number, record);
  }
  const std::int64_t bitmapBits = static_cast<std::int64_t>(bitmap.size()) * 8;
  for (std::int64_t number = records; number < bitmapBits; ++number) {
    if (BitSet(bitmap, number)) {
      problems.push_back(RecordText(number) +
                         " is in use in the MFT bitmap but lies beyond the MFT's initialized data");
    }
  }
}

}  // namespace vh::ntfs_check
