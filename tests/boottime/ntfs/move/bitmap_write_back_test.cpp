// The volume bitmap file kept in step with the program's copy: only the
// listed bitmap-file clusters are written, each to the extent that holds it;
// a list that overflows writes the whole file; the file reads back into
// memory with the bits past the volume's end in use.
#include <cstring>
#include <string>
#include <vector>

#include "VolumeBitmapWriteBack.h"
#include "move_fixture.h"
#include "moventfs.h"

namespace vhtest::ntfsmove {
namespace {

// 512-byte clusters: one cluster of the bitmap file describes 4,096 clusters.
constexpr vhtest::ntfsrecords::ImageRecipe kSmallClusters{"Fresh16MiB512B", 16, 512, false};

class BitmapWriteBack : public MoveTest {
 protected:
  void SetUp() override {
    Load(kSmallClusters);
    bitsPerBitmapCluster_ = VolData.BytesPerCluster * 8;
  }

  BYTE* Bits() const { return static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap))->Buffer; }
  bool InUse(LONGLONG lcn) const { return (Bits()[lcn >> 3] >> (lcn & 7)) & 1; }

  // The first free run of n clusters inside cluster v of the bitmap file.
  LONGLONG FreeRunIn(LONGLONG v, LONGLONG n) const {
    LONGLONG run = 0;
    for (LONGLONG lcn = v * bitsPerBitmapCluster_; lcn < (v + 1) * bitsPerBitmapCluster_; ++lcn) {
      run = InUse(lcn) ? 0 : run + 1;
      if (run == n) return lcn - n + 1;
    }
    return -1;
  }

  std::vector<LONGLONG> Listed() const {
    return {VolData.pModBitMapClusters, VolData.pModBitMapClusters + VolData.NumModBitMapClusters};
  }

  // The bytes of one cluster of the bitmap file in memory.
  std::string MemoryCluster(LONGLONG v) const {
    const BYTE* p = Bits() + v * VolData.BytesPerCluster;
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(VolData.BytesPerCluster)};
  }
  std::string ImageCluster(const std::string& bytes, LONGLONG lcn) const {
    return bytes.substr(static_cast<std::size_t>(lcn * VolData.BytesPerCluster),
                        static_cast<std::size_t>(VolData.BytesPerCluster));
  }

  LONGLONG bitsPerBitmapCluster_ = 0;
};

TEST_F(BitmapWriteBack, OnlyTheListedClustersOfTheBitmapFileAreWritten) {
  const LONGLONG first = FreeRunIn(0, 10);
  const LONGLONG second = FreeRunIn(2, 10);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  InitModifiedBitMap();
  ASSERT_TRUE(MarkDestAllocated(second, 10));
  ASSERT_TRUE(MarkDestAllocated(first, 10));
  EXPECT_EQ(Listed(), (std::vector<LONGLONG>{2, 0}));
  // A change nobody listed stays in memory only.
  const LONGLONG unlisted = FreeRunIn(1, 1);
  ASSERT_GE(unlisted, 0);
  Bits()[unlisted >> 3] |= static_cast<BYTE>(1u << (unlisted & 7));

  ASSERT_TRUE(WriteVolumeBitmap());
  EXPECT_EQ(VolData.NumModBitMapClusters, 0);
  Release();

  const std::vector<std::uint8_t> disk = vhtest::NtfsReference(image()).ClusterBitmap();
  auto onDisk = [&](LONGLONG lcn) { return (disk[static_cast<std::size_t>(lcn >> 3)] >> (lcn & 7)) & 1; };
  for (LONGLONG lcn : {first, first + 9, second, second + 9}) EXPECT_EQ(onDisk(lcn), 1) << lcn;
  EXPECT_EQ(onDisk(unlisted), 0);
}

TEST_F(BitmapWriteBack, ListedValuesAreSortedAndKeptOnce) {
  InitModifiedBitMap();
  for (LONGLONG v : {7, 5, 6, 5, 7}) RecordBitMapVCN(v);
  SortModBitMapClusters();
  EXPECT_EQ(Listed(), (std::vector<LONGLONG>{5, 6, 7}));
}

TEST_F(BitmapWriteBack, NeighboursInDifferentExtentsAreWrittenToEach) {
  // The program is told that the bitmap file's second cluster on lies elsewhere.
  const LONGLONG bitmapStart = pVolumeBitMapExtent[0].StartingLcn;
  const LONGLONG bitmapClusters = pVolumeBitMapExtent[0].ClusterCount;
  ASSERT_GE(bitmapClusters, 2);
  const LONGLONG elsewhere = FreeArea(bitmapClusters - 1);
  ASSERT_GE(elsewhere, 0);
  ASSERT_TRUE(AllocateMemory(static_cast<DWORD>(2 * sizeof(EXTENT_LIST)), &hVolumeBitMapExtent, &pVolumeBitMapExtent));
  pVolumeBitMapExtent[0].ClusterCount = 1;
  pVolumeBitMapExtent[1] = {elsewhere, bitmapClusters - 1, 0, elsewhere, 0, 0};
  llVolumeBitMapExtents = 2;
  const std::string before = vhtest::ntfsrecords::ImageBytes(image());
  const LONGLONG inFirst = FreeRunIn(0, 1);
  const LONGLONG inSecond = FreeRunIn(1, 1);
  InitModifiedBitMap();
  ASSERT_TRUE(MarkDestAllocated(inSecond, 1));
  ASSERT_TRUE(MarkDestAllocated(inFirst, 1));
  const std::string memory0 = MemoryCluster(0);
  const std::string memory1 = MemoryCluster(1);

  ASSERT_TRUE(WriteVolumeBitmap());
  const std::string after = vhtest::ntfsrecords::ImageBytes(image());
  EXPECT_EQ(ImageCluster(after, bitmapStart), memory0);
  EXPECT_EQ(ImageCluster(after, elsewhere), memory1);
  EXPECT_EQ(ImageCluster(after, bitmapStart + 1), ImageCluster(before, bitmapStart + 1));
}

TEST_F(BitmapWriteBack, The1024thListedClusterSwitchesToTheWholeBitmap) {
  InitModifiedBitMap();
  for (LONGLONG v = 0; v < kMostModBitMapClusters - 1; ++v) RecordBitMapVCN(v);
  EXPECT_EQ(VolData.NumModBitMapClusters, kMostModBitMapClusters - 1);
  RecordBitMapVCN(kMostModBitMapClusters - 1);
  EXPECT_EQ(VolData.NumModBitMapClusters, -1);
  RecordBitMapVCN(5000);
  EXPECT_EQ(VolData.NumModBitMapClusters, -1);
  // Changes in every cluster of the bitmap file, none of them listed.
  std::vector<LONGLONG> marked;
  for (LONGLONG v = 0; v * bitsPerBitmapCluster_ < VolData.TotalClusters; ++v) {
    const LONGLONG lcn = FreeRunIn(v, 1);
    if (lcn < 0) continue;
    Bits()[lcn >> 3] |= static_cast<BYTE>(1u << (lcn & 7));
    marked.push_back(lcn);
  }
  ASSERT_GE(marked.size(), 2u);

  ASSERT_TRUE(WriteVolumeBitmap());
  EXPECT_EQ(VolData.NumModBitMapClusters, 0);
  const std::vector<std::uint8_t> disk = vhtest::NtfsReference(image()).ClusterBitmap();
  ASSERT_FALSE(disk.empty());
  EXPECT_EQ(0, std::memcmp(disk.data(), Bits(), disk.size()));
}

TEST_F(BitmapWriteBack, DirectReadTakesTheFileAndMarksTheTailInUse) {
  ASSERT_GT(VolData.BitmapSize, VolData.TotalClusters);
  const LONGLONG bytes = (VolData.BitmapSize + 7) / 8;
  std::memset(Bits(), 0, static_cast<std::size_t>(bytes));

  ASSERT_TRUE(DirectReadVolumeBitmap());
  const std::vector<std::uint8_t> disk = vhtest::NtfsReference(image()).ClusterBitmap();
  for (LONGLONG lcn = 0; lcn < VolData.TotalClusters; ++lcn) {
    ASSERT_EQ(InUse(lcn), ((disk[static_cast<std::size_t>(lcn >> 3)] >> (lcn & 7)) & 1) != 0) << lcn;
  }
  for (LONGLONG lcn = VolData.TotalClusters; lcn < VolData.BitmapSize; ++lcn) EXPECT_TRUE(InUse(lcn)) << lcn;
}

}  // namespace
}  // namespace vhtest::ntfsmove
