// GetFileSystem on volumes made by the real tools.
#include <filesystem>
#include <functional>

#include "volume_fixture.h"
// After the fixture: the standard headers come before the runtime's string routines.
#include "FsSubs.h"
#include "host_tools.h"

namespace {

// Each Make function rewrites the whole C: image, so every case starts from a fresh volume.
class FileSystemDetection : public VolumeTest {
 protected:
  void MakeNtfs() {
    // mkntfs formats the existing file, so the image is first given a fixed size of 8 MiB.
    std::filesystem::resize_file(Image(), 8u << 20);
    vhtest::RunHostTool("mkntfs", {"-F", "-f", "-q", Image()});
  }
  void MakeExt4() { vhtest::RunHostTool("mkfs.ext4", {"-F", "-q", Image()}); }
  void MakeBlank() {
    // Cutting the file to zero and growing it again leaves every byte zero, which wipes any
    // earlier file system's signature.
    std::filesystem::resize_file(Image(), 0);
    std::filesystem::resize_file(Image(), 1u << 20);
  }
};

TEST_F(FileSystemDetection, NamesTheFileSystemOfEachVolume) {
  struct Case {
    const char* title;
    std::function<void()> make;
    ULONG expected;
  };
  const Case cases[] = {
      {"NTFS", [&] { MakeNtfs(); }, FS_NTFS},
      {"FAT16", [&] { vhtest::MakeFatImage(Image(), vhtest::SmallFatFormat(16)); }, FS_FAT},
      {"FAT32", [&] { vhtest::MakeFatImage(Image(), vhtest::SmallFatFormat(32)); }, FS_FAT32},
      {"ext4", [&] { MakeExt4(); }, FS_UNKNOWN},
      {"no file system", [&] { MakeBlank(); }, FS_UNKNOWN},
  };
  for (const Case& c : cases) {
    c.make();
    // 99 matches no file system constant, so a value left unwritten would show up.
    ULONG fileSystem = 99;
    EXPECT_TRUE(GetFileSystem(u'C', &fileSystem)) << c.title;
    EXPECT_EQ(fileSystem, c.expected) << c.title;
  }
  // A zero dwNumUnits after all five calls means GetFileSystem freed each block it allocated.
  EXPECT_EQ(dwNumUnits, 0u) << "the attribute record is released";
}

TEST_F(FileSystemDetection, AVolumeThatCannotBeOpenedOrReadIsReported) {
  OpenLog();
  ULONG fileSystem = 99;
  // Only C: has an image behind it, so opening Q: fails.
  EXPECT_FALSE(GetFileSystem(u'Q', &fileSystem));
  vhtest::MakeFatImage(Image(), vhtest::SmallFatFormat(16));
  std::filesystem::resize_file(Image(), 1u << 20);  // cut short: the FAT driver refuses it
  EXPECT_FALSE(GetFileSystem(u'C', &fileSystem));
  // A failed call leaves the output value untouched.
  EXPECT_EQ(fileSystem, 99u);
  const std::string log = LogText();
  const std::string report = " in FsSubs.cpp (";
  const std::size_t first = log.find(report);
  EXPECT_NE(first, std::string::npos) << log;
  // The second search starts past the first hit, so each failed call must add its own report.
  EXPECT_NE(log.find(report, first + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("Couldn't open"), std::string::npos) << "the NTFS program says no more";
  EXPECT_EQ(dwNumUnits, 0u) << "the attribute record is released";
}

}  // namespace
