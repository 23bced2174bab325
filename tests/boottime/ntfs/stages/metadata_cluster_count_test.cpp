// The clusters of the file system's metadata set (records 4, 9 and 10 and the
// files the $Extend cache holds), against what libntfs-3g maps for them; and
// a record of the set that cannot be read makes the count 0.
#include <fstream>
#include <string>

#include "MftDefrag.h"
#include "ntfs_volume_fixture.h"

namespace vhtest::ntfsrecords {
namespace {

constexpr ImageRecipe kImages[] = {
    {"Fresh8MiB512B", 8, 512, false},
    {"Filled16MiB1KiB", 16, 1024, true},
    {"Fresh24MiB4KiB", 24, 4096, false},
};

// Clusters of every non-resident attribute record of the file.
LONGLONG MappedClusters(const vhtest::ntfstruth::Volume& volume, std::int64_t record) {
  LONGLONG clusters = 0;
  for (const vhtest::ntfstruth::AttributeRecord& attribute : volume.attributeRecords(record)) {
    for (const vhtest::NtfsRun& run : attribute.runs) {
      if (run.lcn >= 0) clusters += run.length;
    }
  }
  return clusters;
}

class MetadataClusterCount : public NtfsVolumeTest, public ::testing::WithParamInterface<ImageRecipe> {};

TEST_P(MetadataClusterCount, CountsEveryMappedClusterOfTheSet) {
  Load(GetParam());
  LONGLONG expected = 0;
  for (std::int64_t record : {4, 9, 10}) expected += MappedClusters(truth(), record);
  ASSERT_GT(expected, 0);
  EXPECT_EQ(GetMetadataClusterCount(MftBitmap()), expected);

  // The $Extend cache adds its files; the root directory, the volume bitmap,
  // the boot file and the bad-cluster file never count.
  const std::int64_t upcase = 10;
  VolData.pExtendFRNs[0] = upcase;
  VolData.pExtendFRNs[1] = 6;
  VolData.pExtendFRNs[2] = 7;
  EXPECT_EQ(GetMetadataClusterCount(MftBitmap()), expected + MappedClusters(truth(), upcase));
}

INSTANTIATE_TEST_SUITE_P(Images, MetadataClusterCount, ::testing::ValuesIn(kImages), RecipeName);

class UnreadableMetadata : public NtfsVolumeTest {};

TEST_F(UnreadableMetadata, ARecordThatCannotBeReadGivesZero) {
  Load(kImages[0]);
  // libntfs-3g needs record 9 to mount: it is damaged only once the volume is initialized.
  std::int64_t offset = 0;
  {
    vhtest::NtfsReference volume(image());
    // The end of the record's first sector carries the update sequence number.
    offset = volume.RecordByteOffset(9, 510);
  }
  {
    std::fstream file(image(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.put('\x5A').put('\x5A');
  }
  FileRecordLow = FileRecordHi = 0;
  EXPECT_EQ(GetMetadataClusterCount(MftBitmap()), 0);
}

}  // namespace
}  // namespace vhtest::ntfsrecords
