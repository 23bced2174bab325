// The FAT program's volume model: geometry, chains as extent lists, FAT
// entries written in both copies, the bitmap rebuilt from the FAT, whole
// chains loaded and stored; everything compared with the tests' own reading
// of the image and with mtools and fsck.fat.
#include <fstream>
#include <vector>

#include "fat_program_fixture.h"

namespace {

using vhtest::DeleteFatFile;
using vhtest::FatCheckFindings;
using vhtest::GetFatFile;
using vhtest::PutFatFile;

// Sectors are 512 bytes throughout, so sectorsPerCluster alone sets the cluster size: 4 gives
// 2,048 bytes.
struct Width {
  const char* name;
  int fatBits;
  int sectorsPerCluster;
};

const Width kWidths[] = {
    {"Fat16Clusters512", 16, 1}, {"Fat16Clusters2K", 16, 4}, {"Fat32Clusters512", 32, 1}, {"Fat32Clusters1K", 32, 2}};

// in|out opens the image without truncating it. Only the given bytes change, at the absolute byte
// offset.
void PatchImage(const std::string& image, std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the program's extent list out of VolData as (start LCN, count) pairs, so it can be
// compared with the test's own chain walk.
std::vector<ReferenceRun> ProgramRuns() {
  std::vector<ReferenceRun> runs;
  for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
    runs.push_back({VolData.pExtentList[i].StartingLcn, VolData.pExtentList[i].ClusterCount});
  }
  return runs;
}

class VolumeModel : public FatProgramTest, public ::testing::WithParamInterface<Width> {
 protected:
  void SetUp() override { Format(GetParam().fatBits, GetParam().sectorsPerCluster); }

  std::size_t ClusterBytes() const { return 512u * static_cast<std::size_t>(GetParam().sectorsPerCluster); }

  // D.BIN in two pieces: the gap B.BIN left, and the rest after C.BIN.
  void MakeFragmentedFile() {
    const std::size_t bytes = ClusterBytes();
    PutFatFile(Image(), "A.BIN", Pattern(3 * bytes, 1));
    PutFatFile(Image(), "B.BIN", Pattern(2 * bytes, 2));
    PutFatFile(Image(), "C.BIN", Pattern(bytes, 3));
    DeleteFatFile(Image(), "B.BIN");
    // FAT32's next-free hint would send the new file past C.BIN: forget it.
    if (GetParam().fatBits == 32) PatchImage(Image(), 512 + 492, {0xFF, 0xFF, 0xFF, 0xFF});
    PutFatFile(Image(), "D.BIN", Pattern(5 * bytes, 4));
  }

  // Finds the file by the first 64 bytes of its pattern, so seed and size must match the file as
  // written. A negative result means the pattern was not found.
  LONGLONG FirstLcnOf(unsigned seed, std::size_t clusters) {
    return LcnOf(Reference(), Pattern(clusters * ClusterBytes(), seed).substr(0, 64));
  }
};

TEST_P(VolumeModel, GeometryMatchesTheBootSector) {
  OpenAsTheProgram();
  const FatReference ref = Reference();
  EXPECT_EQ(VolData.FileSystem, GetParam().fatBits == 32 ? FS_FAT32 : FS_FAT);
  EXPECT_EQ(VolData.BytesPerSector, ref.bytesPerSector);
  EXPECT_EQ(VolData.SectorsPerCluster, ref.sectorsPerCluster);
  EXPECT_EQ(VolData.TotalClusters, ref.clusterCount);
  EXPECT_EQ(VolData.UsedClusters, ref.clusterCount - ref.freeClusters);
  EXPECT_EQ(VolData.FirstDataOffset, ref.firstDataByte);
  EXPECT_EQ(VolData.FatOffset, ref.reservedSectors);
  EXPECT_EQ(VolData.FatMirrOffset, ref.reservedSectors + ref.sectorsPerFat);
  // LCNs count from cluster 2, so the FAT32 root at cluster 2 is LCN 0. The FAT16 root is a fixed
  // area with no chain.
  EXPECT_EQ(VolData.RootChainLcn, GetParam().fatBits == 32 ? 0 : kNoChain);
}

TEST_P(VolumeModel, ChainsBecomeTheExtentsTheFatHolds) {
  MakeFragmentedFile();
  OpenAsTheProgram();
  const LONGLONG first = FirstLcnOf(4, 5);
  ASSERT_GE(first, 0);
  const std::vector<ReferenceRun> expected =
      ReferenceChainRuns(Image(), Reference(), static_cast<std::uint32_t>(first + 2));
  ASSERT_EQ(expected.size(), 2u) << "the test needs a file in two pieces";
  VolData.bDirectory = FALSE;
  VolData.StartingLcn = first;
  ASSERT_TRUE(GetExtentListManuallyFat());
  EXPECT_EQ(ProgramRuns(), expected);
  EXPECT_EQ(VolData.NumberOfClusters, 5);
  EXPECT_EQ(VolData.NumberOfFragments, 2);
  EXPECT_TRUE(VolData.bFragmented);

  // No chain still succeeds, with an empty list.
  VolData.StartingLcn = kNoChain;
  ASSERT_TRUE(GetExtentListManuallyFat());
  EXPECT_EQ(VolData.NumberOfExtents, 0);
  EXPECT_EQ(VolData.NumberOfClusters, 0);
}

TEST_P(VolumeModel, LinkedAndFreedChainsLandInBothCopies) {
  OpenAsTheProgram();
  const FatReference before = Reference();
  // Two free runs of two clusters, apart from each other, far from anything in use.
  const LONGLONG a = before.clusterCount - 10;
  const LONGLONG b = before.clusterCount - 5;
  const EXTENT_LIST extents[2] = {{a, 2, 0, 0, 0, 0}, {b, 2, 0, 0, 0, 0}};
  ASSERT_TRUE(AllocateFatClusters(2, extents, kNoChain));
  const FatReference linked = Reference();
  const std::uint32_t end = GetParam().fatBits == 32 ? 0x0FFFFFFF : 0xFFFF;
  const std::vector<std::uint32_t> clusters = {static_cast<std::uint32_t>(a + 2), static_cast<std::uint32_t>(a + 3),
                                               static_cast<std::uint32_t>(b + 2), static_cast<std::uint32_t>(b + 3)};
  const std::vector<std::uint32_t> wanted = {clusters[1], clusters[2], clusters[3], end};
  for (int copy = 0; copy < 2; ++copy) EXPECT_EQ(ReferenceFatEntries(Image(), linked, copy, clusters), wanted);
  EXPECT_EQ(ReferenceChainRuns(Image(), linked, clusters[0]), (std::vector<ReferenceRun>{{a, 2}, {b, 2}}));

  // Linking onto clusters in use fails and changes neither copy.
  const std::string fatsBefore = vhtest::ReadFileBytes(Image());
  // Three clusters from b reach past the two just linked. The call must fail, and the whole image
  // must stay byte-for-byte as it was.
  const EXTENT_LIST taken[1] = {{b, 3, 0, 0, 0, 0}};
  EXPECT_FALSE(AllocateFatClusters(1, taken, kNoChain));
  EXPECT_EQ(vhtest::ReadFileBytes(Image()), fatsBefore);

  ASSERT_TRUE(DeallocateFatClusters(2, extents));
  for (int copy = 0; copy < 2; ++copy) {
    EXPECT_EQ(ReferenceFatEntries(Image(), linked, copy, clusters), std::vector<std::uint32_t>(4, 0));
  }
  EXPECT_FALSE(DeallocateFatClusters(2, extents)) << "freeing free clusters";
  EXPECT_EQ(FatCheckFindings(Image()), "");
}

TEST_P(VolumeModel, TheBitmapIsTheFatsPicture) {
  MakeFragmentedFile();
  OpenAsTheProgram();
  AllocateBitmapBlock();
  ASSERT_TRUE(ManualGetVolumeBitmap());
  const FatReference ref = Reference();
  const auto* bitmap = static_cast<const VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  for (LONGLONG lcn = 0; lcn < VolData.BitmapSize; ++lcn) {
    // LCN n is bit n%8 of byte n/8, low bit first. Padding bits past TotalClusters must read as
    // used.
    const bool bit = (bitmap->Buffer[lcn / 8] >> (lcn % 8)) & 1;
    const bool used = lcn >= VolData.TotalClusters || ref.inUse[static_cast<std::size_t>(lcn)];
    ASSERT_EQ(bit, used) << "LCN " << lcn;
  }
}

TEST_P(VolumeModel, ALoadedChainIsStoredBackInPlace) {
  MakeFragmentedFile();
  OpenAsTheProgram();
  const LONGLONG first = FirstLcnOf(4, 5);
  // A's extents are loaded first to show that loading and storing D does not replace the current
  // file's list.
  const LONGLONG current = FirstLcnOf(1, 3);
  VolData.StartingLcn = current;
  ASSERT_TRUE(GetExtentListManuallyFat());
  const std::vector<ReferenceRun> currentRuns = ProgramRuns();

  HANDLE hChain = nullptr;
  LONGLONG clusters = 0;
  ASSERT_TRUE(LoadChainEx(first, &hChain, &clusters));
  EXPECT_EQ(clusters, 5);
  EXPECT_EQ(ProgramRuns(), currentRuns) << "the current file's extents are kept";
  auto* data = static_cast<char*>(GlobalLock(hChain));
  const std::string content = Pattern(5 * ClusterBytes(), 4);
  // D's two fragments come back as one block in chain order, matching the pattern as it was
  // written.
  ASSERT_EQ(std::string(data, content.size()), content);
  const std::string changed = Pattern(5 * ClusterBytes(), 9);
  std::memcpy(data, changed.data(), changed.size());
  ASSERT_TRUE(StoreChain(first, hChain));
  EXPECT_EQ(std::string(data, changed.size()), changed) << "the block is as it was handed over";
  // The caller frees the block LoadChainEx handed over.
  GlobalFree(hChain);
  EXPECT_EQ(ProgramRuns(), currentRuns);
  EXPECT_EQ(GetFatFile(Image(), "D.BIN"), changed);
  EXPECT_EQ(GetFatFile(Image(), "A.BIN"), Pattern(3 * ClusterBytes(), 1));
  EXPECT_EQ(FatCheckFindings(Image()), "");
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeModel, ::testing::ValuesIn(kWidths),
                         [](const auto& c) { return std::string(c.param.name); });

class DamagedChains : public FatProgramTest {};

TEST_F(DamagedChains, ALoopOrAnExitFromTheVolumeIsRefused) {
  struct Case {
    const char* name;
    std::uint32_t next;  // what the file's second cluster's entry is made to hold
  };
  // A next of 0 stands for second - 1, the file's first cluster, which closes a loop. 0xFFF0 is
  // below the FAT16 end marks, which start at 0xFFF8. Cluster 1 is never a data cluster.
  const Case cases[] = {{"loop to itself", 0}, {"past the volume", 0xFFF0}, {"cluster 1", 1}};
  for (const Case& c : cases) {
    Format(16);
    PutFatFile(Image(), "A.BIN", Pattern(3 * 512, 1));
    const FatReference ref = Reference();
    const LONGLONG first = LcnOf(ref, Pattern(3 * 512, 1).substr(0, 64));
    const std::uint32_t second = static_cast<std::uint32_t>(first + 3);
    const std::uint32_t next = c.next == 0 ? second - 1 : c.next;
    for (int copy = 0; copy < 2; ++copy) {
      // The second FAT starts sectorsPerFat sectors after the first. FAT16 entries are 2 bytes,
      // written low byte first.
      const std::uint64_t at = (std::uint64_t{ref.reservedSectors} + copy * ref.sectorsPerFat) * 512 + second * 2;
      PatchImage(Image(), at, {static_cast<std::uint8_t>(next), static_cast<std::uint8_t>(next >> 8)});
    }
    OpenAsTheProgram();
    OpenLog();
    VolData.StartingLcn = first;
    EXPECT_FALSE(GetExtentListManuallyFat()) << c.name;
    EXPECT_NE(LogText().find("Error #EF"), std::string::npos) << c.name;
    // Log, walk, volume handle and VolData are released each round so the next Format and open
    // start fresh.
    CloseLogFile(hLogFile);
    bLogFile = FALSE;
    ReleaseFatWalk();
    CloseHandle(VolData.hVolume);
    ClearVolData();
  }
}

TEST_F(DamagedChains, AFat32RootThatLoopsEndsTheWalksStart) {
  Format(32);
  const FatReference ref = Reference();
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    // Cluster 2's entry is made to point to itself, so the FAT32 root chain never ends.
    PatchImage(Image(), (std::uint64_t{ref.reservedSectors} + copy * ref.sectorsPerFat) * 512 + 2 * 4, {2, 0, 0, 0});
  }
  // The volume is opened by hand, with the initial extent list, so that GetFatBootSector is the
  // step that walks the root.
  wcscpy(VolData.cDrive, u"C:");
  ASSERT_TRUE(OpenFatVolume());
  VolData.ExtentListBytes = kInitialExtentListBytes;
  ASSERT_TRUE(AllocateMemory(static_cast<DWORD>(VolData.ExtentListBytes), &VolData.hExtentList, &VolData.pExtentList));
  OpenLog();
  EXPECT_FALSE(GetFatBootSector());
  EXPECT_NE(LogText().find("Error #EF"), std::string::npos);
  // Fewer than 20 allocations show that the walk stopped at the loop instead of growing the extent
  // list until memory ran out.
  EXPECT_LT(GlobalAllocCount, 20u) << "the refusal is not taken for want of room";
}

TEST_F(DamagedChains, AFatWhoseFirstEntryIsNotTheFixedDiskMarkGivesNoBitmap) {
  Format(16);
  const FatReference ref = Reference();
  // The FAT's first byte is the media descriptor; a fixed disk has 0xF8.
  PatchImage(Image(), std::uint64_t{ref.reservedSectors} * 512, {0xF0});
  OpenAsTheProgram();
  AllocateBitmapBlock();
  EXPECT_FALSE(ManualGetVolumeBitmap());
}

TEST_F(DamagedChains, WithOnlyTheActiveFatInUseTheMirrorIsNeverWritten) {
  Format(32);
  const FatReference ref = Reference();
  // 0x28 is FAT32's extended-flags field: bit 7 turns mirroring off, and the low bits pick FAT 1.
  PatchImage(Image(), 0x28, {0x81, 0x00});  // mirroring off, FAT 1 active
  OpenAsTheProgram();
  EXPECT_EQ(VolData.FatOffset, ref.reservedSectors + ref.sectorsPerFat);
  EXPECT_EQ(VolData.FatMirrOffset, 0);
  const EXTENT_LIST extents[1] = {{100, 2, 0, 0, 0, 0}};
  ASSERT_TRUE(AllocateFatClusters(1, extents, kNoChain));
  // LCNs 100 and 101 are clusters 102 and 103. Only copy 1 is linked, and copy 0 keeps its zeros.
  EXPECT_EQ(ReferenceFatEntries(Image(), ref, 1, {102, 103}), (std::vector<std::uint32_t>{103, 0x0FFFFFFF}));
  EXPECT_EQ(ReferenceFatEntries(Image(), ref, 0, {102, 103}), (std::vector<std::uint32_t>{0, 0}));
}

}  // namespace
