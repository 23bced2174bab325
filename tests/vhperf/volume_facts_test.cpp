// What the Win32 facade tells about drives: types, devices, labels, file
// systems, sizes, and raw reads of the volume device.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/machine.h"
#include "profiler_machine.h"
#include "win32/win32api.h"

namespace vhtest {
namespace {

// Each test attaches to a fresh machine with C: FAT16, D: NTFS, E: a CD-ROM and R: a RAM disk,
// besides the folder drive A:.
class VolumeFacts : public ::testing::Test {
 protected:
  VolumeFacts() { machine_.machine().Attach(vh::ClockKind::Virtual); }

  static std::vector<VolumeSpec> Drives() {
    // E: and R: keep the default 16 MiB FAT16 image and change only their type.
    VolumeSpec cdrom{'E'};
    cdrom.type = vh::DriveType::CdRom;
    VolumeSpec ramdisk{'R'};
    ramdisk.type = vh::DriveType::RamDisk;
    return {{'C', VolumeSpec::Fat16, 16u << 20, "FATVOL", 2048},
            {'D', VolumeSpec::Ntfs, 16u << 20, "NTFS Volume", 4096},
            cdrom,
            ramdisk};
  }

  ProfilerMachine machine_{Drives()};
};

struct DriveCase {
  const char16_t* root;
  UINT type;
  const char16_t* device;  // null: QueryDosDeviceW fails
};

class Drives : public VolumeFacts, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(Drives, HaveTheirTypeAndDevice) {
  const DriveCase& c = GetParam();
  EXPECT_EQ(GetDriveTypeW(c.root), c.type);
  // The device name is built from the root's first character alone, so "C:" without a backslash
  // still finds its device.
  WCHAR name[3] = {c.root[0], u':', u'\0'};
  WCHAR target[64] = {};
  DWORD count = QueryDosDeviceW(name, target, 64);
  if (c.device == nullptr) {
    EXPECT_EQ(count, 0u);
    return;
  }
  EXPECT_EQ(std::u16string(target), c.device);
  // The count includes the string's null and the extra null that ends the list, hence length + 2.
  EXPECT_EQ(count, std::char_traits<char16_t>::length(c.device) + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, Drives,
    ::testing::Values(DriveCase{u"A:\\", DRIVE_REMOVABLE, u"\\Device\\Floppy0"},
                      DriveCase{u"C:\\", DRIVE_FIXED, u"\\Device\\HarddiskVolume1"},
                      DriveCase{u"d:\\", DRIVE_FIXED, u"\\Device\\HarddiskVolume2"},
                      DriveCase{u"E:\\", DRIVE_CDROM, u"\\Device\\CdRom0"},
                      DriveCase{u"R:\\", DRIVE_RAMDISK, u"\\Device\\Ramdisk0"},
                      DriveCase{u"Z:\\", DRIVE_NO_ROOT_DIR, nullptr},
                      DriveCase{u"C:", DRIVE_NO_ROOT_DIR, u"\\Device\\HarddiskVolume1"}),
    [](const auto& test) { return "Case" + std::to_string(test.index) + "_" + static_cast<char>(test.param.root[0]); });

struct LabelCase {
  const char16_t* root;
  const char16_t* label;
  const char16_t* fileSystem;
};

class Labels : public VolumeFacts, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(Labels, ComeFromTheVolumesFileSystem) {
  // Widths of 50 and 20 characters match the label and file-system fields of the profiler's
  // record.
  WCHAR label[50] = {}, fileSystem[20] = {};
  ASSERT_TRUE(GetVolumeInformationW(GetParam().root, label, 50, nullptr, nullptr, nullptr, fileSystem, 20));
  EXPECT_EQ(std::u16string(label), GetParam().label);
  EXPECT_EQ(std::u16string(fileSystem), GetParam().fileSystem);
  WCHAR tooSmall[3] = {};
  // Three characters cannot hold either label and its null, so the call fails.
  EXPECT_FALSE(GetVolumeInformationW(GetParam().root, tooSmall, 3, nullptr, nullptr, nullptr, nullptr, 0));
}

INSTANTIATE_TEST_SUITE_P(Volumes, Labels,
                         ::testing::Values(LabelCase{u"C:\\", u"FATVOL", u"FAT"},
                                           LabelCase{u"\\\\.\\D:\\", u"NTFS Volume", u"NTFS"}),
                         [](const auto& test) { return test.index == 0 ? "Fat" : "Ntfs"; });

TEST_F(VolumeFacts, SpaceIsCountedInTheVolumesClusters) {
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(u"\\\\.\\D:\\", &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters));
  EXPECT_EQ(sectorsPerCluster * bytesPerSector, 4096u);
  // Total clusters times 4096 must equal the size worked out from the boot sector, with partial
  // clusters dropped.
  EXPECT_EQ(totalClusters * 4096ull, ExpectedVolumeBytes(machine_.image('D'), VolumeSpec::Ntfs));
  // A freshly formatted volume already has some clusters in use.
  EXPECT_LT(freeClusters, totalClusters);
  ULARGE_INTEGER available, total, free;
  // A path inside the drive, even to a folder that does not exist, answers for the whole of D:.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"D:\\any\\folder", &available, &total, &free));
  EXPECT_EQ(total.QuadPart, static_cast<ULONGLONG>(totalClusters) * 4096);
  EXPECT_EQ(free.QuadPart, static_cast<ULONGLONG>(freeClusters) * 4096);
  EXPECT_FALSE(GetDiskFreeSpaceW(u"Q:\\", &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters));
}

TEST_F(VolumeFacts, TheVolumeDeviceReadsRawBytesAtSectorBoundaries) {
  HANDLE volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING, nullptr);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  // Static storage with alignas(512) makes sector aligned and sector + 1 not, and the 1024 bytes
  // leave room for the shifted 512-byte read.
  alignas(512) static BYTE sector[1024];
  OVERLAPPED at{};
  at.Offset = 0;
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(volume, sector, 512, &read, &at));
  EXPECT_EQ(read, 512u);
  // The first sector read must equal the image's first 512 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), 512), ReadFileBytes(machine_.image('C')).substr(0, 512));
  // Without buffering a buffer off a sector boundary is refused.
  EXPECT_FALSE(ReadFile(volume, sector + 1, 512, &read, &at));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Past the end: nothing read.
  at.Offset = 16u << 20;
  EXPECT_FALSE(ReadFile(volume, sector, 512, &read, &at));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  // Flushing a read-only handle may either succeed or fail with access denied, and both outcomes
  // are accepted.
  EXPECT_TRUE(FlushFileBuffers(volume) || GetLastError() == ERROR_ACCESS_DENIED);
  CloseHandle(volume);
}

TEST_F(VolumeFacts, FilesOnAFolderDriveAreReadWrittenSizedAndDeleted) {
  HANDLE file = CreateFileW(u"A:\\note.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "twelve bytes", 12, &written, nullptr));
  CloseHandle(file);
  // CREATE_NEW on a name that already exists fails with ERROR_FILE_EXISTS.
  EXPECT_EQ(CreateFileW(u"A:\\note.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

  // Lower case and forward slashes name the same file.
  file = CreateFileW(u"a:/NOTE.DAT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // high starts at 7, so the check proves that GetFileSize writes the high word.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 12u);
  EXPECT_EQ(high, 0u);
  char text[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, text, sizeof text, &read, nullptr));
  EXPECT_EQ(std::string(text, read), "twelve bytes");
  // A second read at end of file succeeds with zero bytes.
  ASSERT_TRUE(ReadFile(file, text, sizeof text, &read, nullptr));
  EXPECT_EQ(read, 0u);
  CloseHandle(file);

  EXPECT_TRUE(DeleteFileW(u"A:\\note.dat"));
  // Deleting the file again fails with ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(DeleteFileW(u"A:\\note.dat"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace vhtest
