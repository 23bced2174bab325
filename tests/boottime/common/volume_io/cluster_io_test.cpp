// Cluster I/O with the alignment rules, on a real FAT16 image whose file
// contents are checked through mtools and whose structure through fsck.fat.
// The fixture first: the standard headers must come before the runtime's own string routines.
#include "volume_fixture.h"

#include "DasdRead.h"

namespace {

// The sector size the cluster calls are given; the offsets and the slack checks below are measured
// against it.
constexpr LONGLONG kSector = 512;
// Two 512-byte sectors, which matches the sectorsPerCluster of 2 set in SetUp.
constexpr LONGLONG kCluster = 1024;
// The test file fills 3 clusters, which is 3072 bytes.
constexpr std::size_t kFileClusters = 3;

class ClusterIo : public VolumeTest {
 protected:
  // Formats a FAT16 image with 1024-byte clusters and writes DATA.BIN from a pattern. It finds the
  // file's first cluster by searching for its first 64 bytes. The 0xCC fill lets the tests tell
  // bytes left untouched from bytes that were zeroed.
  void SetUp() override {
    vhtest::FatFormat format = vhtest::SmallFatFormat(16);
    format.sectorsPerCluster = 2;
    ref_ = FormatAndUse(format);
    content_ = Pattern(kFileClusters * kCluster, 7);
    vhtest::PutFatFile(Image(), "DATA.BIN", content_);
    lcn_ = LcnOf(ref_, content_.substr(0, 64));
    ASSERT_GE(lcn_, 0);
    std::memset(buffer_, 0xCC, sizeof buffer_);
  }
  // Bytes copies raw memory into a string so that gtest can compare it and print it.
  std::string Bytes(const BYTE* p, std::size_t n) const { return std::string(reinterpret_cast<const char*>(p), n); }
  bool All(const BYTE* p, std::size_t n, BYTE value) const {
    return Bytes(p, n) == std::string(n, static_cast<char>(value));
  }

  FatReference ref_;
  std::string content_;
  LONGLONG lcn_ = -1;
  // The 4096-byte alignment makes each test offset the exact distance past a sector boundary. The
  // 16 KiB leave room for 3 clusters, a sector of slack and the 64-byte guard even at offset 511.
  alignas(4096) BYTE buffer_[4 * 4096];
};

TEST_F(ClusterIo, ReadsLeaveTheDataAtTheBufferStartWhateverItsAlignment) {
  struct Case {
    std::size_t offset;  // bytes past a sector boundary
    bool slackZeroed;    // the sector after the data is cleared
  };
  // At offsets 0 and 512 the sector after the data keeps its 0xCC fill. At 8 and 511 it is
  // cleared. In every case the 64 bytes after that sector stay 0xCC. For example, at offset 8 the
  // data fills bytes 8 to 3079, zeros fill 3080 to 3591, and 0xCC follows.
  for (const Case& c : {Case{0, false}, Case{8, true}, Case{511, true}, Case{512, false}}) {
    std::memset(buffer_, 0xCC, sizeof buffer_);
    BYTE* p = buffer_ + c.offset;
    ASSERT_TRUE(DasdReadClusters(VolData.hVolume, lcn_, kFileClusters, p, kSector, kCluster)) << c.offset;
    EXPECT_EQ(Bytes(p, content_.size()), content_) << c.offset;
    EXPECT_EQ(All(p + content_.size(), kSector, 0), c.slackZeroed) << c.offset;
    EXPECT_TRUE(All(p + content_.size() + kSector, 64, 0xCC)) << c.offset;
  }
}

TEST_F(ClusterIo, ClusterZeroIsTheDataAreaOnFatAndTheVolumeStartOnNtfs) {
  const std::string image = vhtest::ReadFileBytes(Image());
  struct Case {
    ULONG fileSystem;
    std::size_t expectedAt;
  };
  // Only VolData.FileSystem changes between cases, and the same handle and image are used. Cluster
  // 0 is read at firstDataByte for FAT and FAT32 and at byte 0 for NTFS.
  for (const Case& c : {Case{FS_FAT, ref_.firstDataByte}, Case{FS_FAT32, ref_.firstDataByte}, Case{FS_NTFS, 0}}) {
    VolData.FileSystem = c.fileSystem;
    ASSERT_TRUE(DasdReadClusters(VolData.hVolume, 0, 1, buffer_, kSector, kCluster));
    EXPECT_EQ(Bytes(buffer_, kCluster), image.substr(c.expectedAt, kCluster)) << c.fileSystem;
  }
}

TEST_F(ClusterIo, WritesLandOnTheClustersAndGiveTheBufferBack) {
  const std::string fresh = Pattern(2 * kCluster, 99);
  BYTE* p = buffer_ + 8;
  std::memcpy(p, fresh.data(), fresh.size());
  // Writes the file's second and third clusters from a buffer 8 bytes off alignment. Afterwards
  // the buffer must still hold the written data and the sector after it must be zero.
  ASSERT_TRUE(DasdWriteClusters(VolData.hVolume, lcn_ + 1, 2, p, kSector, kCluster));
  EXPECT_EQ(Bytes(p, fresh.size()), fresh);
  EXPECT_TRUE(All(p + fresh.size(), kSector, 0));

  // The volume handle is closed before mtools and fsck.fat read the image. The field is reset so
  // that the closed handle is not used again.
  CloseHandle(VolData.hVolume);
  VolData.hVolume = INVALID_HANDLE_VALUE;
  // The file should now be its original first cluster followed by the two fresh clusters, and
  // fsck.fat should report nothing.
  EXPECT_EQ(vhtest::GetFatFile(Image(), "DATA.BIN"), content_.substr(0, kCluster) + fresh);
  EXPECT_EQ(vhtest::FatCheckFindings(Image()), "");
}

TEST_F(ClusterIo, TransfersWithoutBytesAreReportedAndNeverIssued) {
  OpenLog();
  const std::string before = vhtest::ReadFileBytes(Image());
  // A count of zero clusters returns FALSE on both calls. The buffer keeps its 0xCC fill and the
  // image keeps every byte.
  EXPECT_FALSE(DasdReadClusters(VolData.hVolume, lcn_, 0, buffer_, kSector, kCluster));
  EXPECT_TRUE(All(buffer_, sizeof buffer_, 0xCC));
  EXPECT_FALSE(DasdWriteClusters(VolData.hVolume, lcn_, 0, buffer_, kSector, kCluster));
  EXPECT_EQ(vhtest::ReadFileBytes(Image()), before);
  std::string log = LogText();
  EXPECT_NE(log.find("Error #EF at line "), std::string::npos) << log;
  EXPECT_NE(log.find(" in DasdRead.cpp ("), std::string::npos) << log;
  EXPECT_NE(log.find(") at file #0\r\n\r\n"), std::string::npos) << log;
}

TEST_F(ClusterIo, AFailedReadIsADiagnosticAboveLevelFiveAndLeavesTheReportToTheCaller) {
  OpenLog();
  const LONGLONG past = VolData.TotalClusters + 100;
  // At log level 5 the failed read writes nothing. At level 6 it writes a diagnostic with no #EF
  // report, so reporting the failure is left to the caller.
  lLogLevel = 5;
  EXPECT_FALSE(DasdReadClusters(VolData.hVolume, past, 1, buffer_, kSector, kCluster));
  EXPECT_EQ(LogText(), "");
  lLogLevel = 6;
  EXPECT_FALSE(DasdReadClusters(VolData.hVolume, past, 1, buffer_, kSector, kCluster));
  char expected[200];
  // B is one cluster (0x400 bytes). O is the byte offset, past * 1024 plus the data area's start.
  // C is the cluster number.
  std::snprintf(expected, sizeof expected, "B=0x00000400, O=0x%08llx, C=0x%08llx\r\n\r\n",
                static_cast<unsigned long long>(past * kCluster + ref_.firstDataByte),
                static_cast<unsigned long long>(past));
  const std::string log = LogText();
  EXPECT_EQ(log.rfind("\r\nError:DasdReadCluster couldn't read disk: ReadFile H=0x", 0), 0u) << log;
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  EXPECT_EQ(log.find("Error #EF"), std::string::npos) << log;
}

TEST_F(ClusterIo, AReadThatRunsPastTheVolumeEndFails) {
  // The last cluster exists; the one after it does not: a short read is no read.
  std::memset(buffer_, 0xCC, sizeof buffer_);
  const auto imageBytes = static_cast<LONGLONG>(vhtest::SmallFatFormat(16).bytes);
  // The number of whole clusters after the data area. Reading the last one succeeds, and reading
  // two from there runs one cluster past the end and fails.
  const LONGLONG imageClusters = (imageBytes - static_cast<LONGLONG>(ref_.firstDataByte)) / kCluster;
  EXPECT_TRUE(DasdReadClusters(VolData.hVolume, imageClusters - 1, 1, buffer_, kSector, kCluster));
  EXPECT_FALSE(DasdReadClusters(VolData.hVolume, imageClusters - 1, 2, buffer_, kSector, kCluster));
}

TEST_F(ClusterIo, AFailedWriteIsReportedAndStillGivesTheBufferBack) {
  OpenLog();
  const std::string before = vhtest::ReadFileBytes(Image());
  const std::string fresh = Pattern(kCluster, 5);
  BYTE* p = buffer_ + 100;
  std::memcpy(p, fresh.data(), fresh.size());
  // A write 100 clusters past the end fails. The buffer still holds the data, the image is
  // unchanged, and an #EF report is logged.
  EXPECT_FALSE(DasdWriteClusters(VolData.hVolume, VolData.TotalClusters + 100, 1, p, kSector, kCluster));
  EXPECT_EQ(Bytes(p, fresh.size()), fresh);
  EXPECT_EQ(vhtest::ReadFileBytes(Image()), before);
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
}

}  // namespace
