// What VhLib tells of a machine's volumes: the display name and whether the
// product handles the volume (NTFS, FAT16 and FAT32 on local disks), and
// whether the volume can be written. The volumes are real images made by
// mkntfs and mkfs.fat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "fat_images.h"
#include "host_tools.h"
#include "machine/machine.h"
#include "temp_machine.h"
#include "vhlib/vhlib.h"
#include "win32/last_error.h"

namespace vhtest {
namespace {

void MakeNtfs(const std::string& image, const std::string& label) {
  // -F formats a plain file rather than a device, -f does a quick format, -q keeps mkntfs quiet
  // and -L sets the label.
  RunHostTool("mkntfs", {"-F", "-f", "-q", "-L", label, image});
}

void MakeFat(const std::string& image, int bits, std::uint64_t bytes, const std::string& label) {
  // Only 16-bit and 32-bit presets are used, so FAT12 starts from the 16-bit one and then
  // overrides the bit count, size and label.
  FatFormat format = SmallFatFormat(bits == 32 ? 32 : 16);
  format.fatBits = bits;
  format.bytes = bytes;
  format.label = label;
  MakeFatImage(image, format);
}

// C: NTFS "SYSTEM", D: FAT16 "DATA", E: FAT32 without a label, F: FAT12,
// G: never formatted, H: NTFS on a CD-ROM drive, R: NTFS on a read-only
// image; A: the machine's folder drive.
class Volumes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Sizes are in bytes, 16u << 20 being 16 MiB. G gets an image but is never formatted.
    machine_ = new TempMachine({}, {{'C', 16u << 20},
                                    {'D', 8u << 20},
                                    {'E', 34u << 20},
                                    {'F', 1u << 20},
                                    {'G', 1u << 20},
                                    {'H', 8u << 20},
                                    {'R', 8u << 20}});
    MakeNtfs(machine_->image('C'), "SYSTEM");
    MakeFat(machine_->image('D'), 16, 8u << 20, "DATA");
    MakeFat(machine_->image('E'), 32, 34u << 20, "");
    MakeFat(machine_->image('F'), 12, 1u << 20, "SMALL");
    MakeNtfs(machine_->image('H'), "DISC");
    MakeNtfs(machine_->image('R'), "LOCKED");
    ::chmod(machine_->image('R').c_str(), 0444);
    // The machine is reopened read-write to make H a CD-ROM drive after its image has been
    // formatted.
    auto machine = vh::Machine::Open(machine_->dir(), vh::MachineAccess::ReadWrite);
    vh::MachineConfig config = machine->config();
    for (auto& drive : config.drives) {
      if (drive.letter == 'H') drive.type = vh::DriveType::CdRom;
    }
    machine->SaveConfig(config);
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }
  // The images are built once per suite, while each test attaches and detaches the machine.
  Volumes() { machine_->Attach(); }
  ~Volumes() override { TempMachine::Detach(); }

  static TempMachine* machine_;
};

TempMachine* Volumes::machine_ = nullptr;

struct VolumeCase {
  char letter;
  const char16_t* displayName;
  DWORD handled;
};

// Names each parameter by its drive letter in test output.
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.letter << ":"; }

class LocalVolumes : public Volumes, public ::testing::WithParamInterface<VolumeCase> {};

// The two fields the program reads, at their byte offsets.
TEST_P(LocalVolumes, GiveTheirDisplayNameAndWhetherTheProductHandlesThem) {
  const VolumeCase& c = GetParam();
  const WCHAR root[] = {static_cast<WCHAR>(c.letter), u':', u'\\', u'\0'};
  PVH_LOCAL_VOLUME_INFO info = nullptr;
  ASSERT_TRUE(LibGetLocalVolumeInfo(root, &info));
  const auto* bytes = reinterpret_cast<const BYTE*>(info);
  // The display name at byte 144 and the handled flag at byte 264 are read by raw offset, so the
  // test also fixes the record's layout.
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(bytes + 144)), c.displayName);
  DWORD handled = 0;
  std::memcpy(&handled, bytes + 264, sizeof handled);
  EXPECT_EQ(handled, c.handled);
}

// Handled is 1 for NTFS, FAT16 and FAT32 on local disks, including the read-only R. It is 0 for
// FAT12, unformatted G, CD-ROM H, folder drive A and Z, which the machine does not have. A volume
// without a label is shown as Local Disk.
INSTANTIATE_TEST_SUITE_P(Drives, LocalVolumes,
                         ::testing::Values(VolumeCase{'C', u"SYSTEM (C:)", 1}, VolumeCase{'D', u"DATA (D:)", 1},
                                           VolumeCase{'E', u"Local Disk (E:)", 1},
                                           VolumeCase{'F', u"SMALL (F:)", 0},
                                           VolumeCase{'G', u"Local Disk (G:)", 0}, VolumeCase{'H', u"DISC (H:)", 0},
                                           VolumeCase{'R', u"LOCKED (R:)", 1}, VolumeCase{'A', u"Local Disk (A:)", 0},
                                           VolumeCase{'Z', u"Local Disk (Z:)", 0}));

TEST_F(Volumes, TheRecordKeepsTheFileSystemAndSizes) {
  PVH_LOCAL_VOLUME_INFO info = nullptr;
  // A lowercase root is accepted, and RootPath comes back in upper case.
  ASSERT_TRUE(LibGetLocalVolumeInfo(u"e:\\", &info));
  EXPECT_EQ(std::u16string(info->RootPath), u"E:\\");
  EXPECT_EQ(std::u16string(info->FileSystemName), u"FAT32");
  // The FAT32 image is 34 MiB, so its total must exceed 30 MiB, and free bytes must be below the
  // total.
  EXPECT_GT(info->TotalBytes, 30u << 20);
  EXPECT_LT(info->FreeBytes, info->TotalBytes);
}

TEST_F(Volumes, ANameThatIsNoDrivesRootIsRefused) {
  PVH_LOCAL_VOLUME_INFO info = nullptr;
  // A drive with no backslash, a non-letter drive, a path below the root and the empty string must
  // all fail with ERROR_INVALID_NAME.
  for (const char16_t* name : {u"C:", u"1:\\", u"C:\\Windows", u""}) {
    EXPECT_FALSE(LibGetLocalVolumeInfo(name, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
}

struct WriteCase {
  const char16_t* root;
  DWORD error;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << static_cast<char>(c.root[0]) << ":"; }

class WriteableVolumes : public Volumes, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteableVolumes, AreThoseWhoseImageCanBeWritten) {
  // error starts at 0xFFFF, so a call that never sets it fails the check, even for ERROR_SUCCESS.
  DWORD error = 0xFFFF;
  EXPECT_EQ(IsVolumeWriteable(GetParam().root, &error), GetParam().error == ERROR_SUCCESS ? TRUE : FALSE);
  EXPECT_EQ(error, GetParam().error);
}

// Each refusal has its own error: access denied for the read-only image, write-protect for the
// CD-ROM, invalid function for the folder drive, path not found for an absent drive and invalid
// name for a root without a backslash. Unformatted G is writeable because its image is.
INSTANTIATE_TEST_SUITE_P(Drives, WriteableVolumes,
                         ::testing::Values(WriteCase{u"C:\\", ERROR_SUCCESS}, WriteCase{u"G:\\", ERROR_SUCCESS},
                                           WriteCase{u"R:\\", ERROR_ACCESS_DENIED},
                                           WriteCase{u"H:\\", ERROR_WRITE_PROTECT},
                                           WriteCase{u"A:\\", ERROR_INVALID_FUNCTION},
                                           WriteCase{u"Z:\\", ERROR_PATH_NOT_FOUND},
                                           WriteCase{u"C:", ERROR_INVALID_NAME}));

}  // namespace
}  // namespace vhtest
