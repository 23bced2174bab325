// Damaged file records: whatever bytes of a record are wrong, the attribute
// walks, the extent builders and the name lookup stay inside the record and
// its buffers and come back.
#include <cstring>
#include <random>
#include <vector>

#include "recipes.h"

namespace vhtest::ntfsrecords {
namespace {

class DamagedRecords : public NtfsVolumeTest {};

TEST_F(DamagedRecords, NoDamageLeadsOutsideTheRecord) {
  ASSERT_NO_FATAL_FAILURE(Load(kFilledImages[0]));
  const auto bytes = static_cast<size_t>(VolData.BytesPerFRS);
  std::mt19937 random(7);
  for (LONGLONG r = 0; r < VolData.TotalFileRecords; ++r) {
    LONGLONG asked = r;
    ASSERT_TRUE(Fetch(&asked));
    if (asked >= VolData.TotalFileRecords) break;
    r = asked;
    const std::vector<BYTE> record(VolData.pFileRecord, VolData.pFileRecord + bytes);
    const auto* header = reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(record.data());
    if (SegmentNumber(header->BaseFileRecordSegment) != 0) continue;
    for (int damage = 0; damage < 40; ++damage) {
      std::memcpy(VolData.pFileRecord, record.data(), bytes);
      // Mostly the attribute headers and mapping pairs, sometimes any byte.
      const size_t span = damage % 4 == 0 ? bytes : std::min<size_t>(bytes, header->FirstFreeByte);
      for (int hit = 0; hit < 1 + damage % 3; ++hit) {
        VolData.pFileRecord[random() % span] = static_cast<BYTE>(random());
      }
      const std::vector<BYTE> damaged(VolData.pFileRecord, VolData.pFileRecord + bytes);
      VolData.FileRecordNumber = r;
      ManualGetExtentList(kAttrData);
      std::memcpy(VolData.pFileRecord, damaged.data(), bytes);
      GetExtentList(kAttrData);
      WCHAR name[300];
      LONGLONG parent = 0;
      GetNameFromFileRecord(VolData.pFileRecord, name, &parent);
    }
  }
}

}  // namespace
}  // namespace vhtest::ntfsrecords
