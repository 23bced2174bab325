// What the engine refuses, and that a refusal leaves the volume as it was:
// a destination partly in use and a damaged record or mapping pairs are
// refused before anything is written; a run list that no longer fits its
// record is refused after the copy, with the destination given back, so that
// only the free clusters it was copied to differ.
#include <algorithm>
#include <fstream>
#include <string>

#include "RecordWalk.h"
#include "move_fixture.h"
#include "moventfs.h"
#include "run_program.h"

namespace vhtest::ntfsmove {
namespace {

using vhtest::ntfsrecords::ImageBytes;

constexpr const vhtest::ntfsrecords::ImageRecipe& kImage = kMoveImages[1];

void PatchImage(const std::string& image, std::int64_t offset, std::uint8_t byte) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.put(static_cast<char>(byte));
  ASSERT_TRUE(file.good()) << image;
}

// Where the header byte of the file's third run of its unnamed data lies in its record.
std::int64_t ThirdRunHeader(const vhtest::NtfsReference& reference, std::int64_t record) {
  const std::vector<std::uint8_t> bytes = reference.Record(record);
  const BYTE* base = bytes.data();
  for (const ATTRIBUTE_RECORD_HEADER* a = FirstAttributeOf(base, static_cast<LONGLONG>(bytes.size())); a != nullptr;
       a = AttributeAt(AttributeEnd(a), base + bytes.size())) {
    if (a->TypeCode != kAttrData || a->NameLength != 0 || a->FormCode != NONRESIDENT_FORM) continue;
    const BYTE* p = reinterpret_cast<const BYTE*>(a) + a->Form.Nonresident.MappingPairsOffset;
    for (int run = 0; run < 2; ++run) p += 1 + (*p & 0x0F) + (*p >> 4);
    return p - base;
  }
  return -1;
}

bool AllZero(const LONGLONG* counters, std::size_t count) {
  return std::all_of(counters, counters + count, [](LONGLONG c) { return c == 0; });
}

class MoveRefusals : public MoveTest {
 protected:
  bool InUseAtLoad(LONGLONG lcn) const { return (loadBitmap_[static_cast<std::size_t>(lcn >> 3)] >> (lcn & 7)) & 1; }
  void Remember() { loadBitmap_ = truth().ClusterBitmap(); }
  std::vector<std::uint8_t> loadBitmap_;
};

TEST_F(MoveRefusals, ADestinationPartlyInUseWritesNothing) {
  Load(kImage, AddMoveTestFiles);
  RecordManifest();
  Remember();
  LoadCurrentFile("/fragmented/file-2.bin");
  const LONGLONG n = VolData.NumberOfClusters;
  // The last free cluster that an in-use one follows within n clusters.
  LONGLONG destination = -1;
  for (LONGLONG lcn = truth().Facts().totalClusters - n; lcn > 0 && destination < 0; --lcn) {
    if (!InUseAtLoad(lcn) && InUseAtLoad(lcn + 1)) destination = lcn;
  }
  ASSERT_GE(destination, 0);
  const std::string before = ImageBytes(image());

  EXPECT_FALSE(NTFSMoveFile(destination));
  EXPECT_TRUE(AllZero(glFileStats, kFileStats));
  Release();
  EXPECT_TRUE(vhtest::FileHoldsBytes(image(), before));
  EXPECT_TRUE(VolumeIntact());
}

TEST_F(MoveRefusals, DamagedMappingPairsAreRefusedBeforeAnyWrite) {
  Load(kImage, [](const std::string& image) {
    AddMoveTestFiles(image);
    std::int64_t record = 0;
    std::int64_t offset = 0;
    {
      vhtest::NtfsReference reference(image);
      record = reference.RecordOf(kThreeRunFile);
      const std::int64_t header = ThirdRunHeader(reference, record);
      ASSERT_GT(header, 0);
      offset = reference.RecordByteOffset(record, header);
    }
    // Length field of 15 bytes: no run can be read from here on.
    PatchImage(image, offset, 0x1F);
  });
  LoadCurrentFile(kThreeRunFile);
  ASSERT_EQ(VolData.NumberOfExtents, 2) << "the list ends where the damage starts";
  const LONGLONG destination = FreeArea(VolData.NumberOfClusters);
  const std::string before = ImageBytes(image());

  EXPECT_FALSE(NTFSMoveFile(destination));
  EXPECT_FALSE(NTFSMoveExtent(destination, 0));
  Release();
  EXPECT_TRUE(vhtest::FileHoldsBytes(image(), before));
}

TEST_F(MoveRefusals, ARecordWhoseFixupsBreakIsRefusedBeforeAnyWrite) {
  Load(kImage, AddMoveTestFiles);
  LoadCurrentFile("/fragmented/file-3.bin");
  const LONGLONG destination = FreeArea(VolData.NumberOfClusters);
  ASSERT_GE(destination, 0);
  // The last word of the record's first stride no longer carries the update sequence number.
  const std::int64_t word = truth().RecordByteOffset(VolData.FileRecordNumber, kUsaStride - 2);
  const std::string image = this->image();
  PatchImage(image, word, static_cast<std::uint8_t>(ImageBytes(image)[static_cast<std::size_t>(word)] ^ 0x5A));
  FileRecordLow = FileRecordHi = 0;
  const std::string before = ImageBytes(image);

  EXPECT_FALSE(NTFSMoveFile(destination));
  Release();
  EXPECT_TRUE(vhtest::FileHoldsBytes(image, before));
}

TEST_F(MoveRefusals, ABaseRecordUnreadableAfterTheSwitchKeepsSourceAndDestinationInUse) {
  Load(kImage, AddMoveTestFiles);
  RecordManifest();
  // Its data lies wholly in extension records; the base record is read back after each switch.
  LoadCurrentFile("/attrlist/many-fragments.bin");
  ASSERT_NE(VolData.pExtentList[0].Frn, VolData.FileRecordNumber);
  const LONGLONG destination = FreeArea(VolData.NumberOfClusters);
  ASSERT_GE(destination, 0);
  const std::int64_t word = truth().RecordByteOffset(VolData.FileRecordNumber, kUsaStride - 2);
  const std::string image = this->image();
  const auto original = static_cast<std::uint8_t>(ImageBytes(image)[static_cast<std::size_t>(word)]);
  PatchImage(image, word, original ^ 0x5A);
  FileRecordLow = FileRecordHi = 0;

  EXPECT_FALSE(NTFSMoveFile(destination));
  Release();
  PatchImage(image, word, original);
  EXPECT_TRUE(VolumeIntact());
  vhtest::ProgramResult verified = vhtest::RunProgram(NTFS_CHECK, {"verify", image, manifest()});
  EXPECT_NE(LeakLines(verified.out), "") << "the source stays in use";
}

TEST_F(MoveRefusals, ARecordAcrossTwoMftExtentsIsRefusedBeforeAnyWrite) {
  Load(kMoveImages[0], AddMoveTestFiles);
  LoadCurrentFile("/fragmented/file-1.bin");
  ASSERT_EQ(VolData.ClustersPerFRS, 2) << "records of two clusters";
  // The program is told that an MFT extent ends in the middle of the record:
  // its write would take two transfers, and a cut between them would tear it.
  const LONGLONG middle = VolData.FileRecordNumber * 2 + 1;
  const LONGLONG extents = VolData.MftNumberOfExtents;
  ASSERT_TRUE(AllocateMemory(static_cast<DWORD>((extents + 1) * sizeof(EXTENT_LIST)), &VolData.hMftExtentList,
                             &VolData.pMftExtentList));
  EXTENT_LIST* mft = VolData.pMftExtentList;
  LONGLONG i = 0;
  LONGLONG vcn = 0;
  while (i < extents && vcn + mft[i].ClusterCount <= middle) vcn += mft[i++].ClusterCount;
  ASSERT_LT(i, extents);
  ASSERT_GT(middle, vcn) << "the record already starts an extent";
  for (LONGLONG j = extents; j > i + 1; --j) mft[j] = mft[j - 1];
  const LONGLONG head = middle - vcn;
  mft[i + 1] = {mft[i].StartingLcn + head, mft[i].ClusterCount - head, 0, 0, 0, 0};
  mft[i].ClusterCount = head;
  VolData.MftNumberOfExtents = extents + 1;
  const LONGLONG destination = FreeArea(VolData.NumberOfClusters);
  const std::string before = ImageBytes(image());

  EXPECT_FALSE(NTFSMoveFile(destination));
  Release();
  EXPECT_TRUE(vhtest::FileHoldsBytes(image(), before));
}

TEST_F(MoveRefusals, ARunListThatNoLongerFitsLeavesTheFileWhereItWas) {
  Load(kImage, AddMoveTestFiles);
  RecordManifest();
  lLogLevel = 3;
  LoadCurrentFile(kFullRecordFile);
  const LONGLONG runs = VolData.NumberOfExtents;
  ASSERT_GE(runs, 10);
  // Every run moves far from its neighbours, which lengthens the differences
  // around it, until the base record, full to its last byte, cannot take them.
  const LONGLONG area = FreeArea(runs);
  ASSERT_GE(area, 0);
  LONGLONG refusedAt = -1;
  LONGLONG refusedDestination = -1;
  std::string before;
  bScreenLog = TRUE;
  ::testing::internal::CaptureStdout();
  for (LONGLONG entry = 1; entry < runs && refusedAt < 0; entry += 2) {
    LoadCurrentFile(kFullRecordFile);
    before = ImageBytes(image());
    const LONGLONG destination = area + entry;
    if (!NTFSMoveExtent(destination, entry)) {
      refusedAt = entry;
      refusedDestination = destination;
    }
  }
  const std::string screen = ::testing::internal::GetCapturedStdout();
  ASSERT_GE(refusedAt, 0) << "every run found room in the record";
  EXPECT_NE(
      screen.find("INFORMATION ONLY: Couldn't fit extent list into existing MFT record; file/fragment not moved\n"),
      std::string::npos)
      << screen;
  EXPECT_EQ(VolData.pExtentList[refusedAt].StartingLcn, VolData.pExtentList[refusedAt].OriginalLcn);
  Release();

  std::string after = ImageBytes(image());
  const auto copied = static_cast<std::ptrdiff_t>(refusedDestination * kImage.clusterBytes);
  std::copy_n(before.begin() + copied, kImage.clusterBytes, after.begin() + copied);
  EXPECT_EQ(after == before, true) << "only the free cluster the run was copied to may differ";
  EXPECT_TRUE(VolumeIntact());
  vhtest::ProgramResult verified = vhtest::RunProgram(NTFS_CHECK, {"verify", image(), manifest()});
  EXPECT_EQ(LeakLines(verified.out), "");
}

}  // namespace
}  // namespace vhtest::ntfsmove
