// Moving an extent of the MFT itself: afterwards the program's MFT extent
// list names the MFT's runs where libntfs-3g finds them, records in the
// moved extent read through it, the mirror's copy of record 0 matches, and
// every record and stream reads back through libntfs-3g.
#include <cstring>
#include <string>

#include "MftMirrorSync.h"
#include "move_fixture.h"
#include "moventfs.h"

namespace vhtest::ntfsmove {
namespace {

class MftExtentMove : public MoveTest, public ::testing::WithParamInterface<vhtest::ntfsrecords::ImageRecipe> {};

TEST_P(MftExtentMove, ExtentListAndMirrorFollowTheMft) {
  Load(GetParam());
  RecordManifest();
  VolData.FileRecordNumber = 0;
  ASSERT_TRUE(ManualGetExtentList(0));
  ASSERT_GE(VolData.NumberOfExtents, 2) << "the image maker fragments the MFT";
  const LONGLONG runs = VolData.NumberOfExtents;
  const LONGLONG last = runs - 1;
  LONGLONG clustersBefore = 0;
  for (LONGLONG i = 0; i < last; ++i) clustersBefore += VolData.pExtentList[i].ClusterCount;
  const LONGLONG firstMovedRecord = clustersBefore * VolData.BytesPerCluster / VolData.BytesPerFRS;
  const LONGLONG destination = FreeArea(VolData.pExtentList[last].ClusterCount);
  ASSERT_GE(destination, 0);

  ASSERT_TRUE(NTFSMoveExtent(destination, last));
  ASSERT_TRUE(SaveMFTExtentList());
  ASSERT_TRUE(SyncNTFSMirror());
  ASSERT_EQ(VolData.MftNumberOfExtents, runs);
  std::vector<vhtest::NtfsRun> listed;
  for (LONGLONG i = 0; i < runs; ++i) {
    listed.push_back({VolData.pMftExtentList[i].StartingLcn, VolData.pMftExtentList[i].ClusterCount});
  }
  // A record of the moved extent, read afresh through the new list.
  FileRecordLow = FileRecordHi = 0;
  LONGLONG record = firstMovedRecord;
  ASSERT_TRUE(Fetch(&record));
  const std::vector<BYTE> mine(VolData.pFileRecord, VolData.pFileRecord + VolData.BytesPerFRS);
  Release();

  vhtest::ntfstruth::Volume after(image());
  const std::vector<vhtest::NtfsRun> mftRuns = after.Runs(0, kAttrData);
  EXPECT_EQ(listed, mftRuns);
  EXPECT_EQ(mftRuns[static_cast<std::size_t>(last)].lcn, destination);
  const std::vector<std::uint8_t> theirs = after.Record(record);
  ASSERT_EQ(theirs.size(), mine.size());
  const auto used = reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(theirs.data())->FirstFreeByte;
  EXPECT_EQ(0, std::memcmp(theirs.data(), mine.data(), used));
  EXPECT_TRUE(VolumeIntact());
}

INSTANTIATE_TEST_SUITE_P(Images, MftExtentMove, ::testing::ValuesIn(kMoveImages), vhtest::ntfsrecords::RecipeName);

}  // namespace
}  // namespace vhtest::ntfsmove
