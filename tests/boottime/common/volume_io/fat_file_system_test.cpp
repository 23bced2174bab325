// GetFileSystem in the FAT program's revision of the runtime.
#include "volume_fixture.h"
// After the fixture: the standard headers come before the runtime's string routines.
#include "FsSubs.h"

namespace {

class FatFileSystemDetection : public VolumeTest {};

TEST_F(FatFileSystemDetection, NamesFat16AndFat32) {
  // The FAT program's GetFileSystem must report the image behind drive C as FS_FAT or FS_FAT32.
  // The preset of 99 shows whether the value was written.
  for (const auto& [bits, expected] : {std::pair{16, FS_FAT}, std::pair{32, FS_FAT32}}) {
    vhtest::MakeFatImage(Image(), vhtest::SmallFatFormat(bits));
    ULONG fileSystem = 99;
    EXPECT_TRUE(GetFileSystem(u'C', &fileSystem));
    EXPECT_EQ(fileSystem, expected);
  }
}

TEST_F(FatFileSystemDetection, AVolumeThatCannotBeOpenedIsExplainedBeforeTheReport) {
  OpenLog();
  ULONG fileSystem = 99;
  // Drive Q cannot be opened, so the call returns FALSE. The log must begin with the explanation
  // and then the #EF report from FsSubs.cpp.
  EXPECT_FALSE(GetFileSystem(u'Q', &fileSystem));
  const std::string log = LogText();
  const std::string explanation =
      "Couldn't open NTFS volume; Most likely cause: couldn't get exclusive access\r\n"
      "Varnholt boot-time zudozezentation cannot occur safely when another process\r\n"
      "is accessing the volume, so the boot-time job requested will not run.\r\n"
      "Try again later. \r\n"
      "Error #EF at line ";
  EXPECT_EQ(log.rfind(explanation, 0), 0u) << log;
  EXPECT_NE(log.find(" in FsSubs.cpp ("), std::string::npos) << log;
}

}  // namespace
