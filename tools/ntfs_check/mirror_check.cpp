/*
 * Checks that $MFT and $MFTMirr begin at the clusters the boot sector names, then compares the
 * mirror's records with the MFT's first records. Both areas are read whole into buffers sized by
 * the mirror's record count. When two copies differ byte for byte, both are fixed up in place and
 * compared again, but only over their bytes in use. This keeps differences in the unused tail of a
 * record from being reported.
 */
#include "mirror_check.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "mft_record.h"

namespace vh::ntfs_check {
namespace {

void CheckStart(const char* file, ntfs_attr* data, LCN bootSectorLcn, std::vector<std::string>& problems) {
  const LCN start = ntfs_attr_vcn_to_lcn(data, 0);
  if (start != bootSectorLcn) {
    problems.push_back(std::string("the boot sector places ") + file + " at cluster " + std::to_string(bootSectorLcn) +
                       " but its data starts at cluster " + std::to_string(start));
  }
}

std::size_t BytesInUse(std::span<const std::uint8_t> record) {
  const auto* header = reinterpret_cast<const MFT_RECORD*>(record.data());
  // The used length is capped at the record size, so even a damaged header never makes the
  // comparison run past the span.
  return std::min<std::size_t>(le32_to_cpu(header->bytes_in_use), record.size());
}

}  // namespace

void CheckMftMirror(ntfs_volume* volume, std::vector<std::string>& problems) {
  CheckStart("$MFT", volume->mft_na, volume->mft_lcn, problems);
  CheckStart("$MFTMirr", volume->mftmirr_na, volume->mftmirr_lcn, problems);
  const std::size_t recordSize = volume->mft_record_size;
  const auto records = static_cast<std::size_t>(volume->mftmirr_size);
  const auto bytes = static_cast<s64>(records * recordSize);
  std::vector<std::uint8_t> mft(records * recordSize);
  std::vector<std::uint8_t> mirror(records * recordSize);
  if (ntfs_attr_pread(volume->mft_na, 0, bytes, mft.data()) != bytes) {
    problems.push_back("cannot read the first " + std::to_string(records) + " MFT records");
    return;
  }
  if (ntfs_attr_pread(volume->mftmirr_na, 0, bytes, mirror.data()) != bytes) {
    problems.push_back("cannot read the " + std::to_string(records) + " records of $MFTMirr");
    return;
  }
  for (std::size_t i = 0; i < records; ++i) {
    std::span<std::uint8_t> original(mft.data() + i * recordSize, recordSize);
    std::span<std::uint8_t> copy(mirror.data() + i * recordSize, recordSize);
    // When the raw copies are equal, the record is settled at once and no fixups are needed.
    if (std::equal(original.begin(), original.end(), copy.begin())) continue;
    const std::string which = "$MFTMirr record " + std::to_string(i);
    std::string why;
    if (!ApplyFixups(copy, why)) {
      problems.push_back(which + " has invalid fixups: " + why);
      continue;
    }
    // A damaged original is reported by the MFT scan; compare only a sound one.
    if (!ApplyFixups(original, why)) continue;
    const std::size_t used = BytesInUse(original);
    // Different bytes-in-use values count as a difference on their own. Only when the two agree
    // are that many leading bytes compared.
    if (BytesInUse(copy) != used || !std::equal(original.begin(), original.begin() + static_cast<long>(used),
                                                copy.begin())) {
      problems.push_back(which + " differs from MFT record " + std::to_string(i));
    }
  }
}

}  // namespace vh::ntfs_check
