// Both record fetch paths, the MFT bitmap, the mirror's end, the MFT's
// extents and the write-back, on real images checked against libntfs-3g.
#include <cstdio>
#include <cstring>
#include <vector>

#include "recipes.h"

namespace vhtest::ntfsrecords {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the current file's record out of pFileRecord so it can be compared with libntfs-3g's
// copy, or kept after a later fetch overwrites the buffer.
Bytes CurrentRecord() { return Bytes(VolData.pFileRecord, VolData.pFileRecord + VolData.BytesPerFRS); }

// Record n is bit n%8 of byte n/8, lowest bit first; e.g. record 13 is bit 5 of byte 1. at()
// throws when the bitmap has fewer than n/8+1 bytes.
bool BitSet(const Bytes& bitmap, LONGLONG n) { return (bitmap.at(static_cast<size_t>(n / 8)) >> (n % 8) & 1) != 0; }

// Where the first differing byte lies, to keep failures short.
::testing::AssertionResult SameBytes(const std::string& before, const std::string& after) {
  if (before == after) return ::testing::AssertionSuccess();
  // Counts the common prefix; when one string is a prefix of the other, i ends at the shorter
  // length.
  size_t i = 0;
  while (i < before.size() && i < after.size() && before[i] == after[i]) ++i;
  return ::testing::AssertionFailure() << "first difference at byte " << i;
}

// Parameterized on ImageRecipe, so every test below runs once per recipe in the two instantiations
// at the end.
class MftRecords : public NtfsVolumeTest, public ::testing::WithParamInterface<ImageRecipe> {
 protected:
  // The records in use, by libntfs-3g's bitmap.
  std::vector<LONGLONG> RecordsInUse() const {
    Bytes bitmap = truth().MftBitmap();
    std::vector<LONGLONG> records;
    // Only records below TotalFileRecords are asked about, whatever the bitmap's byte length.
    for (LONGLONG r = 0; r < VolData.TotalFileRecords; ++r) {
      if (BitSet(bitmap, r)) records.push_back(r);
    }
    return records;
  }
};

TEST_P(MftRecords, BothFetchPathsReturnTheRecordsLibntfs3gReads) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  const Bytes bitmap = truth().MftBitmap();
  const vhtest::NtfsFacts facts = truth().Facts();
  // The program's record count must equal libntfs-3g's valid data length of $MFT over the record
  // size; e.g. 262144 valid bytes with 1024-byte records give 256.
  ASSERT_EQ(VolData.TotalFileRecords, facts.mftValidDataLength / facts.bytesPerRecord);
  const auto uBytesPerFRS = static_cast<ULONG>(VolData.BytesPerFRS);
  Bytes answer(uBytesPerFRS);
  // GetInUseFrs is expected to step down to the nearest in-use record at or below r. Scanning r
  // upward, lowerInUse always holds that record, and stays -1 until the first in-use bit is seen.
  LONGLONG lowerInUse = -1;
  for (LONGLONG r = 0; r < VolData.TotalFileRecords; ++r) {
    if (BitSet(bitmap, r)) lowerInUse = r;
    LONGLONG asked = r;
    ASSERT_TRUE(GetInUseFrs(VolData.hVolume, &asked, answer.data(), uBytesPerFRS)) << r;
    ASSERT_EQ(asked, lowerInUse) << r;
    EXPECT_EQ(answer, truth().Record(lowerInUse)) << r;
  }
  // Fetch, through GetFrs, is expected instead to step up to the nearest in-use record at or above
  // r, and to answer TotalFileRecords when none is left, which has no record to compare. With
  // records 10 and 14 in use, asking 11 gives 14 here and 10 in the loop above.
  for (LONGLONG r = 0; r < VolData.TotalFileRecords; ++r) {
    LONGLONG higherInUse = r;
    while (higherInUse < VolData.TotalFileRecords && !BitSet(bitmap, higherInUse)) ++higherInUse;
    LONGLONG asked = r;
    ASSERT_TRUE(Fetch(&asked)) << r;
    ASSERT_EQ(asked, higherInUse) << r;
    if (higherInUse < VolData.TotalFileRecords) {
      EXPECT_EQ(CurrentRecord(), truth().Record(higherInUse)) << r;
    }
  }
}

TEST_P(MftRecords, MftBitmapMirrorEndAndMftExtentsFollowTheVolume) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  const Bytes bitmap = truth().MftBitmap();
  LONGLONG inUse = 0;
  // Only whole bytes are counted, TotalFileRecords/8 of them, so records past the last full byte
  // are left out; InUseFileRecords must match that count.
  for (LONGLONG i = 0; i < VolData.TotalFileRecords / 8; ++i) inUse += __builtin_popcount(bitmap.at(i));
  EXPECT_EQ(VolData.InUseFileRecords, inUse);
  // The program's bitmap copy must match libntfs-3g's byte for byte over the same range.
  EXPECT_EQ(std::memcmp(MftBitmap(), bitmap.data(), static_cast<size_t>(VolData.TotalFileRecords / 8)), 0);

  const std::vector<vhtest::NtfsRun> bitmapFile = truth().firstAttributeRuns(kVolumeBitmapRecord, kAttrData);
  // Mft2EndLcn must be the cluster just past the first run of the volume bitmap file's data.
  EXPECT_EQ(VolData.Mft2EndLcn, bitmapFile.at(0).lcn + bitmapFile.at(0).length);

  // libntfs-3g can report adjacent runs separately, so they are merged first; the program's extent
  // list must match the merged form run for run.
  const std::vector<vhtest::NtfsRun> mft = vhtest::ntfstruth::MergedRuns(truth().Runs(kMftRecord, kAttrData));
  ASSERT_EQ(VolData.MftNumberOfExtents, static_cast<LONGLONG>(mft.size()));
  for (size_t i = 0; i < mft.size(); ++i) {
    EXPECT_EQ((vhtest::NtfsRun{VolData.pMftExtentList[i].StartingLcn, VolData.pMftExtentList[i].ClusterCount}), mft[i]);
  }
  // The system extent list must describe $MFT with one extent more than its merged runs. That last
  // one runs from the mirror's first cluster to the end of the upcase file's first run; e.g.
  // mirror at 8 and upcase at 12 for 4 clusters gives 8 clusters.
  ASSERT_TRUE(GetSystemsExtentList());
  EXPECT_EQ(VolData.FileRecordNumber, kMftRecord);
  ASSERT_EQ(VolData.NumberOfExtents, static_cast<LONGLONG>(mft.size()) + 1);
  const vhtest::NtfsRun upcase = truth().firstAttributeRuns(kUpcaseRecord, kAttrData).at(0);
  const LONGLONG mirror = truth().Facts().mftMirrorLcn;
  const EXTENT_LIST& span = VolData.pExtentList[mft.size()];
  EXPECT_EQ(span.StartingLcn, mirror);
  EXPECT_EQ(span.ClusterCount, upcase.lcn + upcase.length - mirror);
}

TEST_P(MftRecords, FixupsComeOffAndGoBackOnEveryRecordUnchanged) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  for (LONGLONG r : RecordsInUse()) {
    LONGLONG asked = r;
    ASSERT_TRUE(Fetch(&asked));
    const Bytes plain = CurrentRecord();
    // A copy, so the encode and decode act on it and not on the program's buffer.
    Bytes record = plain;
    ASSERT_TRUE(EncodeUSA(record.data())) << r;
    // Putting the update sequence in and taking it out again must give back exactly the fetched
    // bytes.
    ASSERT_TRUE(AdjustUSA(record.data())) << r;
    EXPECT_EQ(record, plain) << r;
  }
}

TEST_P(MftRecords, RewritingEveryRecordUnchangedLeavesTheImageAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  const std::string before = ImageBytes(image());
  for (LONGLONG r : RecordsInUse()) {
    LONGLONG asked = r;
    ASSERT_TRUE(Fetch(&asked));
    // Writes back each in-use record as fetched, so nothing on disk may change.
    ASSERT_TRUE(WriteUpdatedFRS(VolData.pFileRecord, r)) << r;
    // The window still holds the record, as written.
    EXPECT_LE(FileRecordLow, r);
    EXPECT_GT(FileRecordHi, r);
  }
  // The image is complete on disk only after the exit routine, so Release must come before reading
  // it.
  Release();
  EXPECT_TRUE(SameBytes(before, ImageBytes(image())));
}

TEST_P(MftRecords, AChangedRecordIsWhatLibntfs3gReadsAfterwards) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  // The manifest is recorded before any change, so the checker later reports only the flipped
  // flag.
  ASSERT_NO_FATAL_FAILURE(RecordManifest());
  const std::vector<LONGLONG> records = RecordsInUse();
  std::vector<Bytes> before;
  // libntfs-3g's copies before the change, to compare every other record with afterwards.
  for (LONGLONG r : records) before.push_back(truth().Record(r));
  const std::uint32_t attributesBefore = truth().FileAttributes(kRootDirectoryRecord);

  // The root directory's archive flag, in its standard information.
  LONGLONG asked = kRootDirectoryRecord;
  ASSERT_TRUE(Fetch(&asked));
  PATTRIBUTE_RECORD_HEADER pInfo = nullptr;
  ULONG ulIndex = 0;
  ASSERT_TRUE(FindAttribute(kAttrStandardInformation, VolData.pFileRecord, &pInfo,
                            static_cast<ULONG>(VolData.BytesPerFRS), &ulIndex));
  auto* info =
      reinterpret_cast<STANDARD_INFORMATION*>(reinterpret_cast<BYTE*>(pInfo) + pInfo->Form.Resident.ValueOffset);
  // XOR toggles the bit whether or not the root had it, and the expected values below use the same
  // XOR. changed is taken before WriteUpdatedFRS is handed this buffer.
  info->FileAttributes ^= 0x20;
  const Bytes changed = CurrentRecord();
  ASSERT_TRUE(WriteUpdatedFRS(VolData.pFileRecord, kRootDirectoryRecord));
  Release();

  // A fresh libntfs-3g mount, since truth() was opened before the change.
  vhtest::ntfstruth::Volume after(image());
  EXPECT_EQ(after.FileAttributes(kRootDirectoryRecord), attributesBefore ^ 0x20);
  for (size_t i = 0; i < records.size(); ++i) {
    // Only the root directory's record may differ, and it must read exactly as the changed buffer.
    EXPECT_EQ(after.Record(records[i]), records[i] == kRootDirectoryRecord ? changed : before[i]) << records[i];
  }
  // %08x prints both values as eight hex digits, the form ntfs-check's one-line report must match
  // exactly.
  char report[64];
  std::snprintf(report, sizeof report, "/: attributes are 0x%08x, were 0x%08x\n", attributesBefore ^ 0x20,
                attributesBefore);
  EXPECT_TRUE(VolumeIntactBut(report));
}

// RecipeName turns each recipe's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Fresh, MftRecords, ::testing::ValuesIn(kFreshImages), RecipeName);
INSTANTIATE_TEST_SUITE_P(Filled, MftRecords, ::testing::ValuesIn(kFilledImages), RecipeName);

}  // namespace
}  // namespace vhtest::ntfsrecords
