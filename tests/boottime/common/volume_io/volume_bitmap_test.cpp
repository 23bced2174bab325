// GetVolumeBitmap against the FAT driver's answers on real FAT16 and FAT32
// images, compared with the tests' own reading of the FAT.
#include <cstddef>
#include <filesystem>

#include "volume_fixture.h"
// After the fixture: the standard headers come before the runtime's string routines.
#include "DasdRead.h"
#include "host_tools.h"

namespace {

class VolumeBitmap : public VolumeTest, public ::testing::WithParamInterface<int> {
 protected:
  // Files copied in by mtools, some deleted again to leave holes.
  void FillWithFiles() {
    vhtest::MakeFatFolder(Image(), "DIR");
    for (int i = 0; i < 12; ++i) {
      // Files whose index is a multiple of 3 (F0, F3, F6, F9) go into DIR. Sizes run from 700 to
      // 15000 bytes in steps of 1300.
      std::string name = (i % 3 == 0 ? "DIR/F" : "F") + std::to_string(i) + ".BIN";
      vhtest::PutFatFile(Image(), name, Pattern(static_cast<std::size_t>(700 + 1300 * i), static_cast<unsigned>(i)));
    }
    // 1, 4 and 8 are not multiples of 3, so the deleted files F1, F4 and F8 all sit in the root.
    for (int i : {1, 4, 8}) vhtest::DeleteFatFile(Image(), (i % 3 == 0 ? "DIR/F" : "F") + std::to_string(i) + ".BIN");
  }
  bool Bit(LONGLONG lcn) {
    // The bits start at Buffer inside the returned structure. LCN 13 is bit 5 of byte 1.
    const BYTE* bits = static_cast<BYTE*>(GlobalLock(VolData.hVolumeBitmap)) + offsetof(VOLUME_BITMAP_BUFFER, Buffer);
    return (bits[lcn / 8] >> (lcn % 8)) & 1;
  }
};

TEST_P(VolumeBitmap, MatchesTheFatAndMarksThePaddingInUse) {
  const int bits = GetParam();
  vhtest::MakeFatImage(Image(), vhtest::SmallFatFormat(bits));
  FillWithFiles();
  const FatReference ref = ReadFatReference(Image(), bits);
  ASSERT_NO_FATAL_FAILURE(UseFatVolume(ref, bits));
  ASSERT_NO_FATAL_FAILURE(AllocateBitmapBlock());

  ASSERT_TRUE(GetVolumeBitmap());
  const auto* header = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  EXPECT_EQ(header->StartingLcn, 0);
  // The header's BitmapSize counts clusters, not the padded bit total reserved in
  // VolData.BitmapSize.
  EXPECT_EQ(header->BitmapSize, VolData.TotalClusters);
  LONGLONG lastInUse = 0, holes = 0, mismatches = 0;
  for (LONGLONG lcn = 0; lcn < VolData.TotalClusters; ++lcn) {
    const bool inUse = ref.inUse[static_cast<std::size_t>(lcn)];
    if (Bit(lcn) != inUse) ++mismatches;
    if (inUse) lastInUse = lcn;
  }
  // Free clusters are counted only below the last used one, so the free tail of the volume is not
  // counted.
  for (LONGLONG lcn = 0; lcn < lastInUse; ++lcn) holes += ref.inUse[static_cast<std::size_t>(lcn)] ? 0 : 1;
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(holes, 0) << "the deleted files leave free clusters between used ones";
  // The bits from TotalClusters up to the padded size must read in use. With 1000 clusters the
  // padded size is (31 + 1 + 1) × 32 = 1056 bits, so bits 1000-1055 are checked.
  for (LONGLONG lcn = VolData.TotalClusters; lcn < VolData.BitmapSize; ++lcn) EXPECT_TRUE(Bit(lcn)) << lcn;
}

TEST_P(VolumeBitmap, EachRefreshReadsTheFatAsItIsNow) {
  const int bits = GetParam();
  vhtest::MakeFatImage(Image(), vhtest::SmallFatFormat(bits));
  vhtest::PutFatFile(Image(), "A.BIN", Pattern(5000, 1));
  const FatReference ref = ReadFatReference(Image(), bits);
  ASSERT_NO_FATAL_FAILURE(UseFatVolume(ref, bits));
  ASSERT_NO_FATAL_FAILURE(AllocateBitmapBlock());
  ASSERT_TRUE(GetVolumeBitmap());
  // One 5000-byte file is assumed to leave LCN 100 free, and the next assert checks this.
  const LONGLONG freeLcn = 100;
  ASSERT_FALSE(Bit(freeLcn));

  // Mark the cluster as the end of a chain in the first FAT, through the raw volume.
  const std::string image = vhtest::ReadFileBytes(Image());
  // The reserved sector count is the little-endian 16-bit value at boot bytes 14-15.
  const std::size_t reserved = static_cast<unsigned char>(image[14]) | static_cast<unsigned char>(image[15]) << 8;
  // This is the byte offset of FAT cluster 102 inside the first FAT: 204 on FAT16 and 408 on
  // FAT32. Both fall in the FAT's first sector.
  const std::size_t entryAt = (freeLcn + 2) * (bits / 8);
  // The write has to be a whole aligned sector because the volume was opened with
  // FILE_FLAG_NO_BUFFERING. The sector is copied out, patched and written back.
  alignas(512) BYTE sector[512];
  std::memcpy(sector, image.data() + reserved * 512 + entryAt / 512 * 512, 512);
  // All 0xFF bytes give 0xFFFF on FAT16. On FAT32 the low 28 bits are 0x0FFFFFFF. Both are at or
  // above the end-of-chain mark.
  std::memset(sector + entryAt % 512, 0xFF, static_cast<std::size_t>(bits / 8));
  // Offset gives the write position. OffsetHigh stays 0 from value-initialisation, which is enough
  // for these small images.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(reserved * 512 + entryAt / 512 * 512);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(VolData.hVolume, sector, 512, &done, &at));

  // The second call must re-read the FAT rather than reuse the first bitmap.
  ASSERT_TRUE(GetVolumeBitmap());
  EXPECT_TRUE(Bit(freeLcn));
}

// Each test runs once for FAT16 and once for FAT32, named Fat16 and Fat32.
INSTANTIATE_TEST_SUITE_P(Fat, VolumeBitmap, ::testing::Values(16, 32), [](const ::testing::TestParamInfo<int>& param) {
  return "Fat" + std::to_string(param.param);
});

class NtfsVolumeBitmap : public VolumeTest {
 protected:
  // An NTFS volume whose fragmented files were written through libntfs-3g.
  void MakeNtfsImage() {
    // The old image is removed so the tool creates a new one of the size asked for.
    std::filesystem::remove(Image());
    vhtest::ProgramResult made = vhtest::RunProgram(
        NTFS_IMAGE_TOOL, {"create", Image(), "--size", "16M", "--cluster", "1024", "--mix", "fragmented"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
  }
};

TEST_F(NtfsVolumeBitmap, EqualsTheBitmapFileLibntfs3gKeeps) {
  ASSERT_NO_FATAL_FAILURE(MakeNtfsImage());
  // ntfscat writes the raw contents of $Bitmap to stdout, one bit per cluster.
  const std::string bitmapFile = vhtest::RunHostTool("ntfscat", {Image(), "$Bitmap"}).out;
  const std::string boot = vhtest::ReadFileBytes(Image()).substr(0, 512);
  auto byte = [&](std::size_t at) { return static_cast<LONGLONG>(static_cast<unsigned char>(boot[at])); };
  LONGLONG totalSectors = 0;
  // The NTFS total sector count is a little-endian 8-byte field at 0x28. Bytes per sector are at
  // 0x0B and sectors per cluster at 0x0D.
  for (std::size_t i = 0; i < 8; ++i) totalSectors |= byte(0x28 + i) << (8 * i);
  VolData.FileSystem = FS_NTFS;
  VolData.BytesPerSector = byte(0x0B) | byte(0x0C) << 8;
  VolData.SectorsPerCluster = byte(0x0D);
  VolData.BytesPerCluster = VolData.BytesPerSector * VolData.SectorsPerCluster;
  VolData.TotalClusters = totalSectors / VolData.SectorsPerCluster;
  // This is the same padded size as UseFatVolume: whole words for every cluster plus one spare
  // word.
  VolData.BitmapSize = (VolData.TotalClusters / 32 + (VolData.TotalClusters % 32 != 0 ? 1 : 0) + 1) * 32;
  VolData.hVolume = OpenVolume();
  ASSERT_NE(VolData.hVolume, INVALID_HANDLE_VALUE);
  ASSERT_NO_FATAL_FAILURE(AllocateBitmapBlock());
  // $Bitmap must hold a bit for every cluster before the two bitmaps can be compared.
  ASSERT_GE(static_cast<LONGLONG>(bitmapFile.size()) * 8, VolData.TotalClusters);

  ASSERT_TRUE(GetVolumeBitmap());
  const BYTE* bits = static_cast<BYTE*>(GlobalLock(VolData.hVolumeBitmap)) + offsetof(VOLUME_BITMAP_BUFFER, Buffer);
  // Generic over the element type, so the same test reads both the BYTE block and the char data of
  // the string.
  auto inUse = [](const auto* p, LONGLONG lcn) { return (static_cast<unsigned char>(p[lcn / 8]) >> (lcn % 8)) & 1; };
  LONGLONG mismatches = 0, holes = 0, lastInUse = 0;
  for (LONGLONG lcn = 0; lcn < VolData.TotalClusters; ++lcn) {
    if (inUse(bits, lcn) != inUse(bitmapFile.data(), lcn)) ++mismatches;
    if (inUse(bitmapFile.data(), lcn)) lastInUse = lcn;
  }
  for (LONGLONG lcn = 0; lcn < lastInUse; ++lcn) holes += inUse(bitmapFile.data(), lcn) ? 0 : 1;
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(holes, 0) << "fragmented files leave free clusters between used ones";
  // The padding beyond the volume's clusters must read in use on NTFS as well.
  for (LONGLONG lcn = VolData.TotalClusters; lcn < VolData.BitmapSize; ++lcn) EXPECT_TRUE(inUse(bits, lcn)) << lcn;
}

class VolumeBitmapFailures : public VolumeTest {
 protected:
  // Counts every occurrence, including overlapping ones, by resuming one character past each hit.
  static std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
};

TEST_F(VolumeBitmapFailures, AreReportedAsFailures) {
  vhtest::MakeFatImage(Image(), vhtest::SmallFatFormat(16));
  const FatReference ref = ReadFatReference(Image(), 16);
  ASSERT_NO_FATAL_FAILURE(UseFatVolume(ref, 16));
  OpenLog();
  struct Case {
    const char* title;
    LONGLONG bitmapSize;  // bits the program reserves
    DWORD blockBytes;     // 0: no block
  };
  const LONGLONG bitmapSize = VolData.BitmapSize;
  // Bytes needed are one bit per reserved cluster plus the header.
  const DWORD needed = static_cast<DWORD>(bitmapSize / 8 + kVolumeBitmapHeader);
  // The three failures are: no block at all, a block half as large as needed, and 64 reserved
  // bits, which are fewer than the volume's clusters.
  const Case cases[] = {
      {"no bitmap block", bitmapSize, 0},
      {"a block too small for the bits reserved", bitmapSize, needed / 2},
      {"too few bits reserved for the volume's answer", 64, 64 / 8 + kVolumeBitmapHeader},
  };
  std::size_t reports = 0;
  for (const Case& c : cases) {
    VolData.BitmapSize = c.bitmapSize;
    VolData.hVolumeBitmap = nullptr;
    if (c.blockBytes != 0) {
      ASSERT_TRUE(AllocateMemory(c.blockBytes, &VolData.hVolumeBitmap, nullptr));
    }
    EXPECT_FALSE(GetVolumeBitmap()) << c.title;
    // The log accumulates, so each failing case must add exactly one DasdRead.cpp report, making
    // the counts 1, 2 and 3.
    EXPECT_EQ(Occurrences(LogText(), " in DasdRead.cpp ("), ++reports) << c.title;
  }
}

}  // namespace
