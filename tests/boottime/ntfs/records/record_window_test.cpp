// The direct read window and the write unit on hand-made MFTs whose
// extents are chosen so that records straddle them and the window runs off
// the MFT's end; the records are laid out on a raw volume.
#include <cstring>
#include <fstream>
#include <vector>

#include "machine/process.h"
#include "ntfs_volume_fixture.h"
#include "runtime_fixture.h"

namespace vhtest::ntfsrecords {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr LONGLONG kRecordBytes = 1024;

// Where two records first differ, to keep failures short.
::testing::AssertionResult SameRecord(const Bytes& a, const Bytes& b) {
  if (a == b) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return ::testing::AssertionFailure() << "records differ from byte " << i;
}
constexpr LONGLONG kSectorBytes = 512;

struct Extent {
  LONGLONG lcn;
  LONGLONG clusters;
};

class RecordWindow : public vhtest::RuntimeTest {
 protected:
  RecordWindow() { ResetRecordLayer(); }
  ~RecordWindow() override {
    if (VolData.hVolume != INVALID_HANDLE_VALUE) CloseHandle(VolData.hVolume);
    ResetRecordLayer();
  }

  // Lays out `records` records over the extents and describes them in VolData.
  void Build(LONGLONG bytesPerCluster, const std::vector<Extent>& extents, LONGLONG records) {
    extents_ = extents;
    VolData.BytesPerSector = kSectorBytes;
    VolData.BytesPerCluster = bytesPerCluster;
    VolData.BytesPerFRS = kRecordBytes;
    VolData.ClustersPerFRS = kRecordBytes >= bytesPerCluster ? kRecordBytes / bytesPerCluster : 0;
    VolData.TotalFileRecords = records;
    ASSERT_TRUE(AllocateMemory(static_cast<DWORD>(extents.size() * sizeof(EXTENT_LIST)), &VolData.hMftExtentList,
                               &VolData.pMftExtentList));
    for (size_t i = 0; i < extents.size(); ++i) {
      VolData.pMftExtentList[i].StartingLcn = extents[i].lcn;
      VolData.pMftExtentList[i].ClusterCount = extents[i].clusters;
    }
    VolData.MftNumberOfExtents = static_cast<LONGLONG>(extents.size());
    bitmap_.assign(static_cast<size_t>(records / 8 + 1), 0xFF);
    for (LONGLONG r = 0; r < records; ++r) PutDiskRecord(r, DiskForm(PlainRecord(r)));
    VolData.pMftBuffer = AlignedBlock(&VolData.hMftBuffer);
    pFrsBuffer = AlignedBlock(&hFrsBuffer);
    ASSERT_TRUE(AllocateMemory(static_cast<DWORD>(2 * kRecordBytes), &VolData.hFileRecord, &VolData.pFileRecord));
    VolData.hVolume = CreateFile(u"\\\\.\\C:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(VolData.hVolume, INVALID_HANDLE_VALUE);
  }

  static Bytes PlainRecord(LONGLONG r) {
    Bytes record(kRecordBytes);
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(r * 7 + i * 13);
    auto* header = reinterpret_cast<FILE_RECORD_SEGMENT_HEADER*>(record.data());
    std::memcpy(header->MultiSectorHeader.Signature, "FILE", 4);
    header->MultiSectorHeader.UpdateSequenceArrayOffset = 0x30;
    header->MultiSectorHeader.UpdateSequenceArraySize = 3;
    header->FirstAttributeOffset = 0x38;
    header->Flags = FILE_RECORD_SEGMENT_IN_USE;
    const USHORT usn = static_cast<USHORT>(0x100 + r);
    std::memcpy(record.data() + 0x30, &usn, 2);
    const ULONG end = kAttrEnd;
    std::memcpy(record.data() + 0x38, &end, 4);
    // In plain form the array still holds the last words of the strides.
    for (size_t stride = 1; stride <= 2; ++stride) {
      std::memcpy(record.data() + 0x30 + 2 * stride, record.data() + 512 * stride - 2, 2);
    }
    return record;
  }

  // The record as it lies on disk: the last word of each stride saved in
  // the array and replaced by the update sequence number.
  static Bytes DiskForm(Bytes record) {
    for (size_t stride = 1; stride <= 2; ++stride) {
      std::memcpy(record.data() + 0x30 + 2 * stride, record.data() + 512 * stride - 2, 2);
      std::memcpy(record.data() + 512 * stride - 2, record.data() + 0x30, 2);
    }
    return record;
  }

  // Byte position on the volume of a byte of the MFT's data.
  LONGLONG VolumeOffset(LONGLONG mftByte) const {
    LONGLONG vcn = mftByte / VolData.BytesPerCluster;
    for (const Extent& e : extents_) {
      if (vcn < e.clusters) return (e.lcn + vcn) * VolData.BytesPerCluster + mftByte % VolData.BytesPerCluster;
      vcn -= e.clusters;
    }
    throw std::out_of_range("outside the MFT");
  }

  void PutDiskRecord(LONGLONG r, const Bytes& record) {
    std::fstream image(machine_.image('C'), std::ios::in | std::ios::out | std::ios::binary);
    for (LONGLONG i = 0; i < kRecordBytes; ++i) {
      image.seekp(VolumeOffset(r * kRecordBytes + i));
      image.put(static_cast<char>(record[static_cast<size_t>(i)]));
    }
  }

  Bytes DiskRecord(LONGLONG r) const {
    std::ifstream image(machine_.image('C'), std::ios::binary);
    Bytes record(kRecordBytes);
    for (LONGLONG i = 0; i < kRecordBytes; ++i) {
      image.seekg(VolumeOffset(r * kRecordBytes + i));
      record[static_cast<size_t>(i)] = static_cast<std::uint8_t>(image.get());
    }
    return record;
  }

  void MarkFree(LONGLONG r) { bitmap_[static_cast<size_t>(r / 8)] &= static_cast<std::uint8_t>(~(1u << (r % 8))); }

  // Drive C: costs a second a read on the virtual clock, so that the clock
  // counts the device's reads; write number failingWrite fails (0: none).
  // Called before Build: the process starts again on the changed machine.
  void ModelTheDevice(std::uint64_t failingWrite = 0) {
    vh::MachineConfig config = vh::Process::Current().machine().config();
    for (vh::Drive& drive : config.drives) {
      if (drive.letter == 'C') drive.accessMicroseconds = 1'000'000;
    }
    config.fault = {failingWrite, vh::FaultKind::Fail};
    vh::Process::Current().machine().SaveConfig(config);
    vhtest::TempMachine::Detach();
    machine_.Attach();
  }
  static std::int64_t DeviceReads() { return vh::Process::Current().clock().Now() / vh::Clock::kTicksPerSecond; }
  static std::uint64_t DeviceWrites() { return vh::Process::Current().volumeWrites().performed(); }

  BOOL Fetch(LONGLONG* pRecord) {
    return GetFrs(pRecord, VolData.pMftExtentList, bitmap_.data(), VolData.pMftBuffer, VolData.pFileRecord);
  }
  Bytes Current() const { return Bytes(VolData.pFileRecord, VolData.pFileRecord + kRecordBytes); }

  std::string Image() const { return vhtest::ReadFileBytes(machine_.image('C')); }

 private:
  BYTE* AlignedBlock(HANDLE* phBlock) {
    BYTE* p = nullptr;
    EXPECT_TRUE(AllocateMemory(static_cast<DWORD>(2 * kSectorBytes + 65536), phBlock, &p));
    auto address = reinterpret_cast<std::uintptr_t>(p);
    return p + (kSectorBytes - address % kSectorBytes) % kSectorBytes;
  }

  std::vector<Extent> extents_;
  Bytes bitmap_;
};

// 512-byte clusters: a record takes two clusters; the first extent's odd
// length makes record 1 straddle it and the next, and the window of 128
// clusters crosses into the third extent and ends with the MFT.
const std::vector<Extent> kSmallClusterMft = {{100, 3}, {300, 5}, {600, 200}};

TEST_F(RecordWindow, RecordsAcrossExtentsReadWholeAndTheWindowEndsWithTheMft) {
  ASSERT_NO_FATAL_FAILURE(Build(512, kSmallClusterMft, 104));
  for (LONGLONG r = 0; r < 104; ++r) {
    LONGLONG asked = r;
    ASSERT_TRUE(Fetch(&asked)) << r;
    ASSERT_EQ(asked, r);
    EXPECT_TRUE(SameRecord(Current(), PlainRecord(r))) << r;
    if (r == 0) {
      EXPECT_EQ(FileRecordLow, 0);
      EXPECT_EQ(FileRecordHi, 64);
    }
  }
  // The second window starts at record 64 and holds the 40 records the MFT still has.
  EXPECT_EQ(FileRecordLow, 64);
  EXPECT_EQ(FileRecordHi, 104);
}

TEST_F(RecordWindow, AStraddlingRecordIsWrittenToBothExtents) {
  ASSERT_NO_FATAL_FAILURE(Build(512, kSmallClusterMft, 104));
  OpenLog();
  lLogLevel = 8;
  LONGLONG asked = 1;
  ASSERT_TRUE(Fetch(&asked));
  Bytes changed = Current();
  changed[0x200] ^= 0xFF;  // in the second stride, which lies in the second extent
  changed[0x100] ^= 0xFF;
  const std::string before = Image();
  ASSERT_TRUE(WriteUpdatedFRS(changed.data(), 1));
  EXPECT_TRUE(SameRecord(DiskRecord(1), DiskForm(changed)));
  asked = 1;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_TRUE(SameRecord(Current(), changed));
  PutDiskRecord(1, DiskForm(PlainRecord(1)));
  EXPECT_EQ(Image(), before);
  const std::string log = LogText();
  EXPECT_NE(log.find("WriteUpdatedFRS:"), std::string::npos);
  EXPECT_NE(log.find("->(Rd)FRS crossed extent boundary\r\n"), std::string::npos);
  EXPECT_NE(log.find("->(Wr)FRS crossed extent boundary\r\n"), std::string::npos);
}

// 4 KiB clusters: four records to a cluster and a window of 16 clusters.
const std::vector<Extent> kLargeClusterMft = {{10, 3}, {50, 20}};

TEST_F(RecordWindow, FourRecordsShareAClusterAndTheWindowStartsAtItsFirst) {
  ASSERT_NO_FATAL_FAILURE(Build(4096, kLargeClusterMft, 92));
  LONGLONG asked = 5;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_TRUE(SameRecord(Current(), PlainRecord(5)));
  EXPECT_EQ(FileRecordLow, 4);
  EXPECT_EQ(FileRecordHi, 68);
  for (LONGLONG r = 4; r < 92; ++r) {
    asked = r;
    ASSERT_TRUE(Fetch(&asked));
    EXPECT_TRUE(SameRecord(Current(), PlainRecord(r))) << r;
  }
}

TEST_F(RecordWindow, TheWholeClusterIsRewrittenAndEveryRecordInItReencoded) {
  ASSERT_NO_FATAL_FAILURE(Build(4096, kLargeClusterMft, 92));
  OpenLog();
  lLogLevel = 8;
  // Slot 6 of the cluster holds no record.
  Bytes unused(kRecordBytes, 0);
  std::memcpy(unused.data(), "BAAD", 4);
  unused[510] = 0x55;
  PutDiskRecord(6, unused);
  Bytes changed = PlainRecord(5);
  changed[0x300] ^= 0xFF;
  const std::string before = Image();
  ASSERT_TRUE(WriteUpdatedFRS(changed.data(), 5));
  EXPECT_TRUE(SameRecord(DiskRecord(5), DiskForm(changed)));
  EXPECT_TRUE(SameRecord(DiskRecord(6), unused));
  PutDiskRecord(5, DiskForm(PlainRecord(5)));
  EXPECT_EQ(Image(), before);
  EXPECT_NE(LogText().find("->(Wr)FRS contained in extent\r\n"), std::string::npos);
}

// A record written back while the window holds its unit: taken from the
// window instead of the device, written as without the window, and then
// served by the window as written, its neighbours unchanged.
struct WriteBackCase {
  const char* name;
  LONGLONG clusterBytes;
  std::vector<Extent> extents;
  LONGLONG records;
  LONGLONG record;
  LONGLONG neighbour;  // a record the window holds with it
};

class WindowWriteBack : public RecordWindow, public ::testing::WithParamInterface<WriteBackCase> {};

TEST_P(WindowWriteBack, TheWindowSparesTheReadAndServesTheRecordAsWritten) {
  const WriteBackCase& c = GetParam();
  ModelTheDevice();
  ASSERT_NO_FATAL_FAILURE(Build(c.clusterBytes, c.extents, c.records));
  Bytes changed = PlainRecord(c.record);
  changed[0x100] ^= 0xFF;
  changed[0x300] ^= 0xFF;
  const std::string before = Image();

  // Written with the window empty: what the device must see either way.
  std::int64_t reads = DeviceReads();
  std::uint64_t writes = DeviceWrites();
  ASSERT_TRUE(WriteUpdatedFRS(changed.data(), c.record));
  const std::int64_t readsWithoutWindow = DeviceReads() - reads;
  const std::uint64_t writesWithoutWindow = DeviceWrites() - writes;
  const std::string written = Image();
  EXPECT_GE(readsWithoutWindow, 1);
  PutDiskRecord(c.record, DiskForm(PlainRecord(c.record)));
  ASSERT_EQ(Image(), before);

  LONGLONG asked = c.record;
  ASSERT_TRUE(Fetch(&asked));
  reads = DeviceReads();
  writes = DeviceWrites();
  ASSERT_TRUE(WriteUpdatedFRS(changed.data(), c.record));
  EXPECT_EQ(DeviceReads() - reads, 0);
  EXPECT_EQ(DeviceWrites() - writes, writesWithoutWindow);
  EXPECT_EQ(Image(), written);

  asked = c.record;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_TRUE(SameRecord(Current(), changed));
  asked = c.neighbour;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_TRUE(SameRecord(Current(), PlainRecord(c.neighbour)));
  EXPECT_EQ(DeviceReads() - reads, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Units, WindowWriteBack,
    ::testing::Values(WriteBackCase{"TwoClustersInOneExtent", 512, kSmallClusterMft, 104, 5, 6},
                      WriteBackCase{"TwoClustersAcrossExtents", 512, kSmallClusterMft, 104, 1, 2},
                      WriteBackCase{"FourRecordsToACluster", 4096, kLargeClusterMft, 92, 5, 6},
                      WriteBackCase{"FourRecordsToAClusterAtTheMftsEnd", 4096, kLargeClusterMft, 92, 89, 88}),
    [](const ::testing::TestParamInfo<WriteBackCase>& param) { return std::string(param.param.name); });

TEST_F(RecordWindow, AUnitOutsideTheWindowIsReadAndTheWindowKeepsItsRecords) {
  ModelTheDevice();
  ASSERT_NO_FATAL_FAILURE(Build(512, kSmallClusterMft, 104));
  LONGLONG asked = 0;
  ASSERT_TRUE(Fetch(&asked));
  ASSERT_EQ(FileRecordHi, 64);
  Bytes changed = PlainRecord(70);
  changed[0x100] ^= 0xFF;
  const std::int64_t reads = DeviceReads();
  ASSERT_TRUE(WriteUpdatedFRS(changed.data(), 70));
  EXPECT_EQ(DeviceReads() - reads, 1);
  EXPECT_TRUE(SameRecord(DiskRecord(70), DiskForm(changed)));
  asked = 3;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_TRUE(SameRecord(Current(), PlainRecord(3)));
  EXPECT_EQ(DeviceReads() - reads, 1);
}

// A write that fails part-way leaves part of the unit on disk: the window
// must then give way to what the disk holds.
TEST_F(RecordWindow, AfterAWriteFailedPartWayTheRecordIsReadAsTheDiskHoldsIt) {
  ModelTheDevice(2);
  ASSERT_NO_FATAL_FAILURE(Build(512, kSmallClusterMft, 104));
  OpenLog();
  LONGLONG asked = 1;
  ASSERT_TRUE(Fetch(&asked));
  Bytes changed = Current();
  changed[0x100] ^= 0xFF;  // first cluster, written
  changed[0x300] ^= 0xFF;  // second cluster, in the next extent: its write fails
  EXPECT_FALSE(WriteUpdatedFRS(changed.data(), 1));
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
  Bytes torn = PlainRecord(1);
  std::copy(changed.begin(), changed.begin() + 512, torn.begin());
  asked = 1;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_TRUE(SameRecord(Current(), torn));
}

TEST_F(RecordWindow, FreeRecordsArePassedOverUntilTheMftEnds) {
  ASSERT_NO_FATAL_FAILURE(Build(512, kSmallClusterMft, 104));
  for (LONGLONG r : {3, 4, 5, 100, 101, 102, 103}) MarkFree(r);
  LONGLONG asked = 3;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_EQ(asked, 6);
  EXPECT_TRUE(SameRecord(Current(), PlainRecord(6)));
  asked = 100;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_EQ(asked, 104);
  EXPECT_TRUE(SameRecord(Current(), PlainRecord(6)));  // untouched at the MFT's end
  // Numbers past the MFT are never looked up in the bitmap.
  asked = 1 << 20;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_EQ(asked, 1 << 20);
}

TEST_F(RecordWindow, ARecordWhoseClustersTheMftLacksIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Build(512, {{100, 3}}, 1));
  VolData.TotalFileRecords = 2;  // record 1 would need a fourth cluster
  OpenLog();
  LONGLONG asked = 1;
  EXPECT_FALSE(Fetch(&asked));
  EXPECT_EQ(FileRecordHi, 0);
  EXPECT_FALSE(WriteUpdatedFRS(PlainRecord(1).data(), 1));
  asked = 0;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_TRUE(SameRecord(Current(), PlainRecord(0)));
}

TEST_F(RecordWindow, ARecordTheBitmapCallsUsedButItselfFreeIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Build(512, kSmallClusterMft, 104));
  Bytes record = PlainRecord(7);
  reinterpret_cast<FILE_RECORD_SEGMENT_HEADER*>(record.data())->Flags = 0;
  PutDiskRecord(7, DiskForm(record));
  OpenLog();
  LONGLONG asked = 7;
  EXPECT_FALSE(Fetch(&asked));
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
}

TEST_F(RecordWindow, ABadFixupRefusesTheRecordAndLeavesItAsRead) {
  ASSERT_NO_FATAL_FAILURE(Build(512, kSmallClusterMft, 104));
  Bytes record = DiskForm(PlainRecord(9));
  record[1022] ^= 0x01;
  PutDiskRecord(9, record);
  OpenLog();
  VolData.FileRecordNumber = 9;
  LONGLONG asked = 9;
  EXPECT_FALSE(Fetch(&asked));
  EXPECT_TRUE(SameRecord(Current(), record));
  const std::string log = LogText();
  EXPECT_NE(log.find("AdjustUSA->Bad File Record: 9 (Usn=265)"), std::string::npos);
  EXPECT_NE(log.find("Error #EF at line "), std::string::npos);
  // The neighbours still read.
  asked = 10;
  ASSERT_TRUE(Fetch(&asked));
  EXPECT_TRUE(SameRecord(Current(), PlainRecord(10)));
  // A write that would have to re-encode the damaged record is refused and changes nothing.
  const std::string before = Image();
  EXPECT_FALSE(WriteUpdatedFRS(PlainRecord(9).data(), 9));
  EXPECT_EQ(Image(), before);
}

TEST_F(RecordWindow, AnArrayOutsideTheRecordIsRefusedWithoutTouchingIt) {
  ASSERT_NO_FATAL_FAILURE(Build(512, kSmallClusterMft, 104));
  Bytes record = PlainRecord(2);
  auto* header = reinterpret_cast<FILE_RECORD_SEGMENT_HEADER*>(record.data());
  header->MultiSectorHeader.UpdateSequenceArraySize = 200;
  const Bytes before = record;
  EXPECT_FALSE(AdjustUSA(record.data()));
  EXPECT_FALSE(EncodeUSA(record.data()));
  EXPECT_EQ(record, before);
}

}  // namespace
}  // namespace vhtest::ntfsrecords
