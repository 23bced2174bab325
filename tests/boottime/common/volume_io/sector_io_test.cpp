// The FAT program's raw sector I/O on a real FAT16 image.
#include "volume_fixture.h"
// After the fixture: the standard headers come before the runtime's string routines.
#include "DasdRead.h"

namespace {

// Sector size used in every transfer and offset below. The image's sectors are assumed to be 512
// bytes.
constexpr LONGLONG kSector = 512;

class SectorIo : public VolumeTest {
 protected:
  void SetUp() override {
    vhtest::MakeFatImage(Image(), vhtest::SmallFatFormat(16));
    content_ = Pattern(4 * kSector, 11);
    vhtest::PutFatFile(Image(), "DATA.BIN", content_);
    ref_ = ReadFatReference(Image(), 16);
    ASSERT_NO_FATAL_FAILURE(UseFatVolume(ref_, 16));
    // The first 64 bytes of the file are unique in the image, so finding them locates the file's
    // first cluster.
    const LONGLONG lcn = LcnOf(ref_, content_.substr(0, 64));
    ASSERT_GE(lcn, 0);
    // The file's first sector is the data area's first sector plus lcn clusters of sectors. For
    // example, with the data at byte 20480, LCN 3 and 4 sectors per cluster, this gives 40 + 12 =
    // 52.
    fileSector_ = static_cast<LONGLONG>(ref_.firstDataByte) / kSector + lcn * ref_.sectorsPerCluster;
  }
  static std::string Bytes(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

  FatReference ref_;
  std::string content_;
  LONGLONG fileSector_ = 0;
};

TEST_F(SectorIo, LoadedSectorsStartANewBlockAndZerosFollowThem) {
  const std::string image = vhtest::ReadFileBytes(Image());
  struct Case {
    const char* title;
    LONGLONG first, count;
  };
  const Case cases[] = {
      {"the boot sector", 0, 1}, {"the FAT's first sectors", 1, 2}, {"a file's sectors", fileSector_, 4}};
  for (const Case& c : cases) {
    HANDLE block = DasdLoadSectors(VolData.hVolume, c.first, c.count, kSector);
    ASSERT_NE(block, nullptr) << c.title;
    const std::size_t length = static_cast<std::size_t>(c.count * kSector);
    // The block holds the requested sectors plus one more sector. With count 4 that is 2560 bytes.
    ASSERT_EQ(GlobalSize(block), length + kSector) << c.title;
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(block));
    EXPECT_EQ(Bytes(p, length), image.substr(static_cast<std::size_t>(c.first * kSector), length)) << c.title;
    // That extra sector must be all zero.
    EXPECT_EQ(Bytes(p + length, kSector), std::string(kSector, '\0')) << c.title;
    GlobalFree(block);
  }
}

TEST_F(SectorIo, StoredSectorsLandAtTheirRawPositionFromAnyBuffer) {
  alignas(4096) static BYTE buffer[4096];
  const std::string fresh = Pattern(2 * kSector, 12);
  // The 8-byte offset means the source is not sector-aligned, even though the volume was opened
  // with FILE_FLAG_NO_BUFFERING.
  BYTE* p = buffer + 8;
  std::memcpy(p, fresh.data(), fresh.size());
  // This overwrites the file's second and third sectors, which are file bytes 512-1535.
  ASSERT_TRUE(DasdStoreSectors(VolData.hVolume, fileSector_ + 1, 2, kSector, p));
  EXPECT_EQ(Bytes(p, fresh.size()), fresh);
  // The buffer is static and starts zeroed. The sector after the data still reading zero shows the
  // call wrote nothing there.
  EXPECT_EQ(Bytes(p + fresh.size(), kSector), std::string(kSector, '\0'));

  // The handle is marked invalid so the fixture's destructor does not close it a second time.
  CloseHandle(VolData.hVolume);
  VolData.hVolume = INVALID_HANDLE_VALUE;
  EXPECT_EQ(vhtest::GetFatFile(Image(), "DATA.BIN"),
            content_.substr(0, kSector) + fresh + content_.substr(3 * kSector));
  // An empty result means the file system checker found nothing wrong after the raw write.
  EXPECT_EQ(vhtest::FatCheckFindings(Image()), "");
}

TEST_F(SectorIo, EmptyAndFailedTransfersAreReportedWithTheSecondMarker) {
  OpenLog();
  const std::string before = vhtest::ReadFileBytes(Image());
  const DWORD blocks = dwNumUnits;
  // past is the first sector beyond the image's end. A load starting at past-1 with count 2
  // therefore straddles the end.
  const LONGLONG past = static_cast<LONGLONG>(before.size()) / kSector;
  EXPECT_EQ(DasdLoadSectors(VolData.hVolume, 0, 0, kSector), nullptr);
  EXPECT_EQ(DasdLoadSectors(VolData.hVolume, past, 1, kSector), nullptr);
  EXPECT_EQ(DasdLoadSectors(VolData.hVolume, past - 1, 2, kSector), nullptr);
  // Failed loads release any block they took.
  EXPECT_EQ(dwNumUnits, blocks) << "no block is left behind";

  alignas(4096) static BYTE buffer[4096];
  const std::string fresh = Pattern(kSector, 13);
  // An offset of 3 bytes makes this source unaligned as well.
  std::memcpy(buffer + 3, fresh.data(), fresh.size());
  EXPECT_FALSE(DasdStoreSectors(VolData.hVolume, 0, 0, kSector, buffer + 3));
  EXPECT_FALSE(DasdStoreSectors(VolData.hVolume, past, 1, kSector, buffer + 3));
  // A failed store leaves both the caller's buffer and the image unchanged.
  EXPECT_EQ(Bytes(buffer + 3, fresh.size()), fresh);
  EXPECT_EQ(vhtest::ReadFileBytes(Image()), before);

  const std::string log = LogText();
  std::size_t reports = 0;
  // Each search resumes one character past the previous hit.
  for (std::size_t at = log.find("Error #EH at line "); at != std::string::npos; at = log.find("Error #EH", at + 1)) {
    ++reports;
  }
  // There are five failed calls, three loads and two stores, and each must log exactly one "#EH"
  // report and no "#EF" report.
  EXPECT_EQ(reports, 5u) << log;
  EXPECT_EQ(log.find("Error #EF"), std::string::npos) << log;
}

}  // namespace
