// The file-system controls of the NTFS driver against what libntfs-3g reads
// from the same images: the cluster bitmap, the volume data record, every
// file record and the dirty test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ntfs_reference.h"
#include "ntfs_test_drive.h"

namespace vhtest::ntfsdriver {
namespace {

// Files written in turns so that they fragment, a directory of small
// resident files, and deletions that leave holes in the MFT and the bitmap.
void Populate(const std::string& image) {
  // The rounds interleave the six names, so each file's data is written in turns with the others'.
  // File f gets 3000 + 1000 * f bytes of one letter per call: file0 gets 3000 bytes of 'a', file5
  // gets 8000 bytes of 'f'.
  vhtest::MakeNtfsFolder(image, "docs");
  for (int round = 0; round < 4; ++round) {
    for (int f = 0; f < 6; ++f) {
      vhtest::AppendNtfsFile(image, "file" + std::to_string(f) + ".bin",
                             std::string(static_cast<std::size_t>(3000 + 1000 * f), static_cast<char>('a' + f)));
    }
  }
  for (int n = 0; n < 8; ++n) vhtest::AppendNtfsFile(image, "docs/note" + std::to_string(n) + ".txt", "note");
  // One fragmented file and two small notes are removed, leaving free records and free clusters
  // among used ones.
  vhtest::DeleteNtfsFile(image, "file2.bin");
  vhtest::DeleteNtfsFile(image, "docs/note3.txt");
  vhtest::DeleteNtfsFile(image, "docs/note4.txt");
}

// Each shape of kImageShapes gets a freshly populated volume. The volume handle is opened only
// after Populate has written through libntfs-3g, and it is closed when the fixture ends.
class NtfsControls : public ::testing::TestWithParam<ImageShape> {
 protected:
  NtfsControls() : drive_(GetParam()) {
    Populate(drive_.image());
    volume_ = OpenVolume();
  }
  ~NtfsControls() override { NtClose(volume_); }

  const std::string& image() const { return drive_.image(); }

  NtfsDrive drive_;
  HANDLE volume_ = nullptr;
};

// The -1 defaults stay in place when the answer was too short to carry the 16-byte header.
struct BitmapAnswer {
  NTSTATUS status = 0;
  ULONG_PTR returned = 0;
  LONGLONG startingLcn = -1;
  LONGLONG bitmapSize = -1;
  std::vector<std::uint8_t> bits;
};

// The output is prefilled with 0xEE, and it is at least one byte long so that data() points at
// storage even when outLength is 0. An inLength of 8 covers StartingLcn, and a smaller value asks
// with a short input. The header holds the starting cluster in bytes 0 to 7 and the bitmap's size
// in clusters in bytes 8 to 15. Only the bytes actually returned after the header are kept as
// bits.
BitmapAnswer AskBitmap(HANDLE volume, LONGLONG start, ULONG outLength, ULONG inLength = 8) {
  STARTING_LCN_INPUT_BUFFER in{};
  in.StartingLcn.QuadPart = start;
  std::vector<std::uint8_t> out(std::max<ULONG>(outLength, 1), 0xEE);
  BitmapAnswer answer;
  answer.status = FsControl(volume, FSCTL_GET_VOLUME_BITMAP, &in, inLength, out.data(), outLength, answer.returned);
  if (answer.returned >= VOLUME_BITMAP_OUTPUT_HEADER) {
    std::memcpy(&answer.startingLcn, out.data(), 8);
    std::memcpy(&answer.bitmapSize, out.data() + 8, 8);
    answer.bits.assign(out.begin() + VOLUME_BITMAP_OUTPUT_HEADER, out.begin() + static_cast<long>(answer.returned));
  }
  return answer;
}

TEST_P(NtfsControls, VolumeBitmapIsDollarBitmapFromEveryStartingCluster) {
  const vhtest::NtfsReference reference(image());
  const std::vector<std::uint8_t> expected = reference.ClusterBitmap();
  const LONGLONG total = reference.Facts().totalClusters;
  // The whole buffer is the header plus one bit per cluster, rounded up to bytes. For example,
  // 16381 clusters need (16381 + 7) / 8 = 2048 bytes.
  const ULONG whole = VOLUME_BITMAP_OUTPUT_HEADER + static_cast<ULONG>((total + 7) / 8);
  // The starts cover the first cluster, a cluster inside the first byte, two byte boundaries, a
  // start inside the second byte, the middle and the last cluster.
  for (LONGLONG start : {LONGLONG{0}, LONGLONG{1}, LONGLONG{7}, LONGLONG{8}, LONGLONG{13}, total / 2, total - 1}) {
    SCOPED_TRACE(start);
    // Answers begin at the start rounded down to a multiple of 8: 7 becomes 0, and 13 becomes 8.
    const LONGLONG rounded = start & ~LONGLONG{7};
    BitmapAnswer answer = AskBitmap(volume_, start, whole);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.startingLcn, rounded);
    EXPECT_EQ(answer.bitmapSize, total - rounded);
    // The answer carries one bit for each cluster from the rounded start to the end. For example,
    // with 16381 clusters and a start of 13, the rounded start is 8, which leaves 16373 clusters
    // and (16373 + 7) / 8 = 2047 bytes.
    const auto bytes = static_cast<std::size_t>((total - rounded + 7) / 8);
    ASSERT_EQ(answer.returned, VOLUME_BITMAP_OUTPUT_HEADER + bytes);
    // The bits must match the reference's bitmap from byte rounded / 8 onward.
    EXPECT_TRUE(std::equal(answer.bits.begin(), answer.bits.end(), expected.begin() + rounded / 8));
  }
}

TEST_P(NtfsControls, VolumeBitmapRefusesOrCutsShortAsTheSystemDoes) {
  const vhtest::NtfsReference reference(image());
  const std::vector<std::uint8_t> expected = reference.ClusterBitmap();
  const LONGLONG total = reference.Facts().totalClusters;
  struct Case {
    const char* title;
    LONGLONG start;
    ULONG outLength;
    ULONG inLength;
    NTSTATUS status;
    ULONG_PTR bitBytes;
  };
  // "ten bytes of room" gets a partial answer with exactly 10 bitmap bytes, and the header-only
  // case gets none. "start in the byte past the end" rounds total up to a multiple of 8, for
  // example 16381 to 16384, which is the first cluster of the byte after the bitmap's last.
  const Case cases[] = {
      {"ten bytes of room", 0, VOLUME_BITMAP_OUTPUT_HEADER + 10, 8, STATUS_BUFFER_OVERFLOW, 10},
      {"room for the header only", 16, VOLUME_BITMAP_OUTPUT_HEADER, 8, STATUS_BUFFER_OVERFLOW, 0},
      {"less than the header", 0, VOLUME_BITMAP_OUTPUT_HEADER - 1, 8, STATUS_BUFFER_TOO_SMALL, 0},
      {"start in the byte past the end", (total + 7) & ~LONGLONG{7}, 4096, 8, STATUS_INVALID_PARAMETER, 0},
      {"start far past the end", total + 1000, 4096, 8, STATUS_INVALID_PARAMETER, 0},
      {"negative start", -8, 4096, 8, STATUS_INVALID_PARAMETER, 0},
      {"short input", 0, 4096, 4, STATUS_INVALID_PARAMETER, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    BitmapAnswer answer = AskBitmap(volume_, c.start, c.outLength, c.inLength);
    EXPECT_EQ(answer.status, c.status);
    // NtError does not count STATUS_BUFFER_OVERFLOW as an error, so the two cut-short answers go
    // on to have their partial data checked.
    if (NtError(c.status)) continue;
    EXPECT_EQ(answer.returned, VOLUME_BITMAP_OUTPUT_HEADER + c.bitBytes);
    // Both cut-short starts, 0 and 16, are multiples of 8, so they come back unrounded.
    EXPECT_EQ(answer.startingLcn, c.start);
    EXPECT_EQ(answer.bitmapSize, total - c.start);
    EXPECT_TRUE(std::equal(answer.bits.begin(), answer.bits.end(), expected.begin() + c.start / 8));
  }
}

TEST_P(NtfsControls, VolumeDataIsWhatLibntfs3gReads) {
  const vhtest::NtfsFacts f = vhtest::NtfsReference(image()).Facts();
  NTFS_VOLUME_DATA_BUFFER data{};
  ULONG_PTR returned = 0;
  ASSERT_EQ(FsControl(volume_, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof data, returned), STATUS_SUCCESS);
  // 96 bytes is the size of NTFS_VOLUME_DATA_BUFFER without an extended part appended.
  EXPECT_EQ(returned, 96u);
  EXPECT_EQ(static_cast<std::uint64_t>(data.VolumeSerialNumber.QuadPart), f.serialNumber);
  EXPECT_EQ(data.NumberSectors.QuadPart, f.numberSectors);
  EXPECT_EQ(data.TotalClusters.QuadPart, f.totalClusters);
  EXPECT_EQ(data.FreeClusters.QuadPart, f.freeClusters);
  // No clusters are reported as reserved.
  EXPECT_EQ(data.TotalReserved.QuadPart, 0);
  EXPECT_EQ(data.BytesPerSector, f.bytesPerSector);
  EXPECT_EQ(data.BytesPerCluster, GetParam().clusterBytes);
  EXPECT_EQ(data.BytesPerCluster, f.bytesPerCluster);
  EXPECT_EQ(data.BytesPerFileRecordSegment, f.bytesPerRecord);
  // The field is zero when a record is smaller than a cluster. For example, 1024-byte records give
  // 0 on 4096-byte clusters and 2 on 512-byte clusters.
  EXPECT_EQ(data.ClustersPerFileRecordSegment,
            f.bytesPerRecord >= f.bytesPerCluster ? f.bytesPerRecord / f.bytesPerCluster : 0);
  EXPECT_EQ(data.MftValidDataLength.QuadPart, f.mftValidDataLength);
  EXPECT_EQ(data.MftStartLcn.QuadPart, f.mftLcn);
  EXPECT_EQ(data.Mft2StartLcn.QuadPart, f.mftMirrorLcn);
  EXPECT_EQ(data.MftZoneStart.QuadPart, f.mftZoneStart);
  EXPECT_EQ(data.MftZoneEnd.QuadPart, f.mftZoneEnd);

  // 95 is one byte short of the 96 the answer needs.
  EXPECT_EQ(FsControl(volume_, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, 95, returned), STATUS_BUFFER_TOO_SMALL);
}

struct RecordAnswer {
  NTSTATUS status = 0;
  LONGLONG number = -1;
  std::vector<std::uint8_t> record;
};

// The output is sized to exactly the header plus one record. The header holds the answered record
// number in its first 8 bytes and the record's length in the next 4. A successful answer must fill
// the whole buffer.
RecordAnswer AskRecord(HANDLE volume, LONGLONG reference, ULONG recordBytes) {
  NTFS_FILE_RECORD_INPUT_BUFFER in{};
  in.FileReferenceNumber.QuadPart = reference;
  std::vector<std::uint8_t> out(NTFS_FILE_RECORD_OUTPUT_HEADER + recordBytes);
  ULONG_PTR returned = 0;
  RecordAnswer answer;
  answer.status = FsControl(volume, FSCTL_GET_NTFS_FILE_RECORD, &in, sizeof in, out.data(),
                            static_cast<ULONG>(out.size()), returned);
  // On failure, number stays -1 and record stays empty.
  if (NtError(answer.status)) return answer;
  ULONG length = 0;
  std::memcpy(&answer.number, out.data(), 8);
  std::memcpy(&length, out.data() + 8, 4);
  EXPECT_EQ(length, recordBytes);
  EXPECT_EQ(returned, out.size());
  answer.record.assign(out.begin() + NTFS_FILE_RECORD_OUTPUT_HEADER, out.end());
  return answer;
}

TEST_P(NtfsControls, EveryRecordNumberGetsItsRecordOrTheNearestLowerInUse) {
  const vhtest::NtfsReference reference(image());
  const vhtest::NtfsFacts f = reference.Facts();
  const std::vector<std::uint8_t> inUse = reference.MftBitmap();
  // This is the count of records inside the MFT's valid data. For example, 262144 bytes of
  // 1024-byte records give 256.
  const auto records = static_cast<std::uint64_t>(f.mftValidDataLength / f.bytesPerRecord);
  // Record n is in use when bit n % 8 of byte n / 8 is set.
  auto used = [&](std::uint64_t n) { return (inUse[n / 8] >> (n % 8)) & 1; };
  std::uint64_t lastInUse = 0;
  int lowered = 0;
  // The loop asks three numbers past the last valid record as well. The guard below keeps those
  // from indexing the bitmap; they are answered with the last record in use.
  for (std::uint64_t asked = 0; asked < records + 3; ++asked) {
    SCOPED_TRACE(asked);
    // lastInUse starts at record 0, the MFT's own record, and follows the highest in-use record at
    // or below the one asked.
    if (asked < records && used(asked)) lastInUse = asked;
    // The sequence number in the reference's top 16 bits plays no part.
    RecordAnswer answer = AskRecord(volume_, static_cast<LONGLONG>(asked | (std::uint64_t{5} << 48)), f.bytesPerRecord);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.number, static_cast<LONGLONG>(lastInUse));
    EXPECT_EQ(answer.record, reference.Record(static_cast<std::int64_t>(lastInUse)));
    // Each free record and each record past the end counts as one lowered answer.
    if (lastInUse != asked) ++lowered;
  }
  EXPECT_GT(lowered, 3) << "free records below and past the last one in use";

  // The zeroed input asks for record 0. The first call's buffer is one byte short of header plus
  // record, and the second call gives only 4 bytes of input.
  NTFS_FILE_RECORD_INPUT_BUFFER in{};
  std::vector<std::uint8_t> out(NTFS_FILE_RECORD_OUTPUT_HEADER + f.bytesPerRecord - 1);
  ULONG_PTR returned = 0;
  EXPECT_EQ(FsControl(volume_, FSCTL_GET_NTFS_FILE_RECORD, &in, sizeof in, out.data(), static_cast<ULONG>(out.size()),
                      returned),
            STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(
      FsControl(volume_, FSCTL_GET_NTFS_FILE_RECORD, &in, 4, out.data(), static_cast<ULONG>(out.size()), returned),
      STATUS_INVALID_PARAMETER);
}

TEST_P(NtfsControls, RecordAnswerFollowsARawWriteToTheVolume) {
  const vhtest::NtfsReference before(image());
  const vhtest::NtfsFacts f = before.Facts();
  const auto number = static_cast<std::uint64_t>(before.RecordOf("file0.bin"));
  // The record's byte offset is the MFT's start plus number whole records.
  const std::int64_t offset = f.mftLcn * f.bytesPerCluster + static_cast<std::int64_t>(number * f.bytesPerRecord);
  std::string raw;
  ASSERT_EQ(ReadAt(volume_, offset, f.bytesPerRecord, raw), STATUS_SUCCESS);
  raw[8] = static_cast<char>(raw[8] ^ 0x5A);  // a byte of the record's log sequence number
  // The change is made through the volume handle, not through libntfs-3g, so the driver must read
  // the disk as it now is.
  ASSERT_EQ(WriteAt(volume_, offset, raw), STATUS_SUCCESS);

  RecordAnswer answer = AskRecord(volume_, static_cast<LONGLONG>(number), f.bytesPerRecord);
  ASSERT_EQ(answer.status, STATUS_SUCCESS);
  // The answer carries the altered byte and equals what a fresh libntfs-3g reading finds after the
  // write.
  EXPECT_EQ(answer.record[8], static_cast<std::uint8_t>(raw[8]));
  EXPECT_EQ(answer.record, vhtest::NtfsReference(image()).Record(static_cast<std::int64_t>(number)));
}

TEST_P(NtfsControls, DirtyTestReadsTheVolumeFlagsOfDollarVolume) {
  struct Case {
    std::uint16_t onDisk;
    ULONG answer;
  };
  // The final zero shows that a cleared flag is seen again, not the value from the case before it.
  const Case cases[] = {{0x0000, 0}, {0x0001, VOLUME_IS_DIRTY}, {0x0004, VOLUME_UPGRADE_SCHEDULED},
                        {0x0005, VOLUME_IS_DIRTY | VOLUME_UPGRADE_SCHEDULED}, {0x0000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onDisk);
    // The flags are rewritten on the image while the volume handle stays open.
    vhtest::SetNtfsVolumeFlags(image(), c.onDisk);
    // Prefilling with all ones makes a zero answer visible as a real write.
    ULONG answer = 0xFFFFFFFF;
    ULONG_PTR returned = 0;
    ASSERT_EQ(FsControl(volume_, FSCTL_IS_VOLUME_DIRTY, nullptr, 0, &answer, sizeof answer, returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, sizeof answer);
    EXPECT_EQ(answer, c.answer);
  }
  ULONG_PTR returned = 0;
  // A 2-byte buffer cannot hold the 4-byte answer.
  std::uint16_t small = 0;
  EXPECT_EQ(FsControl(volume_, FSCTL_IS_VOLUME_DIRTY, nullptr, 0, &small, sizeof small, returned),
            STATUS_BUFFER_TOO_SMALL);
}

TEST_P(NtfsControls, QueriesLeaveTheVolumeAsItWas) {
  const std::string before = ImageBytes(image());
  ULONG_PTR returned = 0;
  NTFS_VOLUME_DATA_BUFFER data{};
  ULONG dirty = 0;
  // The statuses are ignored here, because this test checks only the image's bytes.
  FsControl(volume_, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof data, returned);
  FsControl(volume_, FSCTL_IS_VOLUME_DIRTY, nullptr, 0, &dirty, sizeof dirty, returned);
  AskBitmap(volume_, 0, 4096);
  // The record size comes from the volume data answered just above.
  AskRecord(volume_, 0, data.BytesPerFileRecordSegment);
  // This control is not handled by the driver, and the refusal must also write nothing.
  EXPECT_EQ(FsControl(volume_, FSCTL_GET_RETRIEVAL_POINTERS, nullptr, 0, &data, sizeof data, returned),
            STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_TRUE(FileHoldsBytes(image(), before));
}

// One fixture instance is made for each entry of kImageShapes, named by ShapeTestName.
INSTANTIATE_TEST_SUITE_P(Images, NtfsControls, ::testing::ValuesIn(kImageShapes), ShapeTestName);

}  // namespace
}  // namespace vhtest::ntfsdriver
