// The volume information queries of the NTFS driver: file-system name,
// label, size and device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ntfs_reference.h"
#include "ntfs_test_drive.h"

namespace vhtest::ntfsdriver {
namespace {

// Each entry of kImageShapes gets a fresh drive. A 100000-byte file is appended to it before the
// volume is opened, so the cluster counts are those of a volume in use.
class NtfsVolumeInformation : public ::testing::TestWithParam<ImageShape> {
 protected:
  NtfsVolumeInformation() : drive_(GetParam()) {
    vhtest::AppendNtfsFile(drive_.image(), "data.bin", std::string(100000, 'x'));
    volume_ = OpenVolume();
  }
  ~NtfsVolumeInformation() override { NtClose(volume_); }

  NtfsDrive drive_;
  HANDLE volume_ = nullptr;
};

// Reads `bytes` bytes of UTF-16 text at `offset` in an answer buffer, giving bytes / 2 code units.
std::u16string TextAt(const std::vector<std::uint8_t>& out, std::size_t offset, std::size_t bytes) {
  std::u16string text(bytes / 2, u'\0');
  std::memcpy(text.data(), out.data() + offset, bytes);
  return text;
}

TEST_P(NtfsVolumeInformation, FileSystemIsNamedNtfsAndCutToTheBuffer) {
  struct Case {
    ULONG length;
    NTSTATUS status;
    std::u16string name;
  };
  // "NTFS" is four characters, or 8 bytes, after the header. With header + 5, only two whole
  // characters fit, so the answer is the cut name "NT". With header + 3, the length is refused
  // outright.
  const Case cases[] = {
      {66, STATUS_SUCCESS, u"NTFS"},  // what the programs' file-system test passes
      {FILE_FS_ATTRIBUTE_INFORMATION_HEADER + 8, STATUS_SUCCESS, u"NTFS"},
      {FILE_FS_ATTRIBUTE_INFORMATION_HEADER + 5, STATUS_BUFFER_OVERFLOW, u"NT"},
      {FILE_FS_ATTRIBUTE_INFORMATION_HEADER + 3, STATUS_INFO_LENGTH_MISMATCH, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<std::uint8_t> out(c.length);
    ULONG_PTR returned = 0;
    EXPECT_EQ(QueryVolume(volume_, FileFsAttributeInformation, out.data(), c.length, returned), c.status);
    // A buffer-overflow status is a warning rather than an error here, so the cut name of that
    // case is still checked.
    if (NtError(c.status)) continue;
    FILE_FS_ATTRIBUTE_INFORMATION info{};
    // Only the fixed part is copied into the struct; the name is read from the buffer itself, just
    // past the header.
    std::memcpy(&info, out.data(), FILE_FS_ATTRIBUTE_INFORMATION_HEADER);
    EXPECT_EQ(info.FileSystemNameLength, c.name.size() * 2);
    EXPECT_EQ(TextAt(out, FILE_FS_ATTRIBUTE_INFORMATION_HEADER, info.FileSystemNameLength), c.name);
    // The returned count covers only the name bytes actually written; for "NT" it is the header
    // plus 4.
    EXPECT_EQ(returned, FILE_FS_ATTRIBUTE_INFORMATION_HEADER + c.name.size() * 2);
    EXPECT_EQ(info.MaximumComponentNameLength, 255);
    EXPECT_TRUE(info.FileSystemAttributes & FILE_NAMED_STREAMS);
    EXPECT_TRUE(info.FileSystemAttributes & FILE_SUPPORTS_SPARSE_FILES);  // mkntfs makes NTFS 3.1
  }
}

TEST_P(NtfsVolumeInformation, SizeIsTheClusterCountsOfTheVolume) {
  const vhtest::NtfsFacts f = vhtest::NtfsReference(drive_.image()).Facts();
  FILE_FS_SIZE_INFORMATION info{};
  ULONG_PTR returned = 0;
  ASSERT_EQ(QueryVolume(volume_, FileFsSizeInformation, &info, sizeof info, returned), STATUS_SUCCESS);
  EXPECT_EQ(returned, sizeof info);
  // Both counts are checked against what NtfsReference reads straight from the image.
  EXPECT_EQ(info.TotalAllocationUnits.QuadPart, f.totalClusters);
  EXPECT_EQ(info.AvailableAllocationUnits.QuadPart, f.freeClusters);
  // The cluster size is sectors per unit times 512, so the 4096-byte shape must answer 8 sectors
  // per unit.
  EXPECT_EQ(info.SectorsPerAllocationUnit * info.BytesPerSector, GetParam().clusterBytes);
  EXPECT_EQ(info.BytesPerSector, 512u);
}

TEST_P(NtfsVolumeInformation, LabelAndSerialNumberComeFromTheVolume) {
  const vhtest::NtfsFacts f = vhtest::NtfsReference(drive_.image()).Facts();
  std::vector<std::uint8_t> out(64);
  ULONG_PTR returned = 0;
  ASSERT_EQ(QueryVolume(volume_, FileFsVolumeInformation, out.data(), 64, returned), STATUS_SUCCESS);
  FILE_FS_VOLUME_INFORMATION info{};
  std::memcpy(&info, out.data(), FILE_FS_VOLUME_INFORMATION_HEADER);
  // The comparison is against the serial number cut to 32 bits, because the answer's field is a
  // ULONG.
  EXPECT_EQ(info.VolumeSerialNumber, static_cast<ULONG>(f.serialNumber));
  EXPECT_EQ(info.VolumeLabelLength, f.label.size() * 2);
  // "VHTEST" is the default label NtfsDrive passes to mkntfs; its six characters give 12 bytes, as
  // the returned count expects.
  EXPECT_EQ(TextAt(out, FILE_FS_VOLUME_INFORMATION_HEADER, info.VolumeLabelLength), u"VHTEST");
  EXPECT_EQ(returned, FILE_FS_VOLUME_INFORMATION_HEADER + 12u);
  EXPECT_EQ(info.SupportsObjects, 1);
  EXPECT_GT(info.VolumeCreationTime.QuadPart, 0);

  // A buffer with room for part of the label: the part, the whole length and a warning.
  const ULONG shortLength = sizeof(FILE_FS_VOLUME_INFORMATION);
  ASSERT_EQ(QueryVolume(volume_, FileFsVolumeInformation, out.data(), shortLength, returned), STATUS_BUFFER_OVERFLOW);
  std::memcpy(&info, out.data(), FILE_FS_VOLUME_INFORMATION_HEADER);
  EXPECT_EQ(info.VolumeLabelLength, 12u);
  // Three of the six label characters fit at this length, while VolumeLabelLength above still
  // reports all 12 bytes.
  EXPECT_EQ(returned, FILE_FS_VOLUME_INFORMATION_HEADER + 6u);
}

TEST_P(NtfsVolumeInformation, DeviceIsAMountedDiskAndOtherClassesAreRefused) {
  FILE_FS_DEVICE_INFORMATION info{};
  ULONG_PTR returned = 0;
  ASSERT_EQ(QueryVolume(volume_, FileFsDeviceInformation, &info, sizeof info, returned), STATUS_SUCCESS);
  EXPECT_EQ(info.DeviceType, FILE_DEVICE_DISK);
  EXPECT_EQ(info.Characteristics, FILE_DEVICE_IS_MOUNTED);
  std::uint8_t out[64];
  // A class this driver does not answer is refused with an invalid-class status rather than left
  // unfilled.
  EXPECT_EQ(QueryVolume(volume_, static_cast<FS_INFORMATION_CLASS>(2), out, sizeof out, returned),
            STATUS_INVALID_INFO_CLASS);
}

TEST(NtfsVolumeWithoutLabel, AnswersAnEmptyLabel) {
  // An empty label makes NtfsDrive pass no -L, so mkntfs makes the volume without a label.
  NtfsDrive drive({8, 512}, "");
  HANDLE volume = OpenVolume();
  std::vector<std::uint8_t> out(64);
  ULONG_PTR returned = 0;
  ASSERT_EQ(QueryVolume(volume, FileFsVolumeInformation, out.data(), 64, returned), STATUS_SUCCESS);
  FILE_FS_VOLUME_INFORMATION info{};
  std::memcpy(&info, out.data(), FILE_FS_VOLUME_INFORMATION_HEADER);
  EXPECT_EQ(info.VolumeLabelLength, 0u);
  // With no label, only the fixed header is returned.
  EXPECT_EQ(returned, FILE_FS_VOLUME_INFORMATION_HEADER);
  NtClose(volume);
}

// ShapeTestName gives each instance a suffix such as 8MiB_512B.
INSTANTIATE_TEST_SUITE_P(Images, NtfsVolumeInformation, ::testing::ValuesIn(kImageShapes), ShapeTestName);

}  // namespace
}  // namespace vhtest::ntfsdriver
