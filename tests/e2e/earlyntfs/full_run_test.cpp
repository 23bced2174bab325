// Confirmed runs with the full file passes on ntfs-image volumes of every
// mix, at cluster sizes from 512 bytes to 4 KiB, NTFS 1.2 and 3.1, alone and
// with the directory areas of DIRS=MFTZ and DIRS=MFTM: every stream, name,
// time and attribute reads back as before, libntfs-3g mounts the volume and
// ntfsfix finds nothing, the fragmented files are gone and the free space
// lies in fewer, larger runs; a second run right after moves none of the
// files the first one left in one piece.
#include <regex>

#include "earlyntfs_boot.h"

namespace vhtest::e2e {
namespace {

struct WholeVolume {
  const char* name;
  const char* size;
  int clusterBytes;
  bool version12;
  const char* directories = nullptr;  // a DIRS= word, or none
};

const WholeVolume kVolumes[] = {
    {"Clusters512Version31", "24M", 512, false},
    {"Clusters1024Version12", "24M", 1024, true},
    {"Clusters2048Version31", "32M", 2048, false},
    {"Clusters4096Version12", "32M", 4096, true},
    {"Clusters1024Version31MftZoneArea", "24M", 1024, false, "DIRS=MFTZ"},
    {"Clusters4096Version12BitmapArea", "32M", 4096, true, "DIRS=MFTM"},
};

// The files the closing lines of a screen say were moved, added up.
std::int64_t FilesMoved(const std::string& screen) {
  static const std::regex kClosingLine("\rMoved ([0-9]+) files during");
  std::int64_t moved = 0;
  for (std::sregex_iterator i(screen.begin(), screen.end(), kClosingLine), end; i != end; ++i) {
    moved += std::stoll((*i)[1]);
  }
  return moved;
}

class FullRun : public EarlyNtfsBoot, public ::testing::WithParamInterface<WholeVolume> {
 protected:
  std::string Run() {
    std::vector<std::string> words{"FILES=FULL", "MFT=MIN"};
    if (!GetParam().version12) words.push_back("NTFS3=YES");
    if (GetParam().directories != nullptr) words.push_back(GetParam().directories);
    Schedule(words);
    Boots boots = Boot({"--keys", "1.5s:y"});
    EXPECT_TRUE(RestartedOnce(boots)) << boots.output;
    EXPECT_NE(boots.output.find(Text(64)), std::string::npos) << boots.output;
    return boots.screens.empty() ? "" : boots.screens[0];
  }
};

TEST_P(FullRun, KeepsEveryFileMakesThemContiguousAndPushesTheFreeSpaceTogether) {
  MakeImage(GetParam().size, GetParam().clusterBytes, nullptr, GetParam().version12);
  RecordManifest();
  const Fragmentation before = Report();
  ASSERT_GT(before.fragmented, 1) << "the image has fragmented files";

  const std::string first = Run();
  ExpectFilesIntact();
  ExpectVolumeSound();
  const Fragmentation after = Report();
  EXPECT_GT(FilesMoved(first), 0) << first;
  EXPECT_LE(after.fragmented, 1) << "only the MFT may stay in pieces\n" << first;
  EXPECT_LE(after.freeRuns * 4, before.freeRuns) << "the free space in fewer runs";
  EXPECT_EQ(after.freeClusters, before.freeClusters) << "moves neither lose nor take clusters";

  // Every file the first run left in one piece stays where it is: the passes
  // find nothing to do and the metadata stage leaves the set where it lies.
  // Only a file still in pieces may be tried once more.
  const std::string second = Run();
  ExpectFilesIntact();
  ExpectVolumeSound();
  EXPECT_LE(FilesMoved(second), after.fragmented) << second;
  EXPECT_LE(Report().fragmented, after.fragmented);
}

INSTANTIATE_TEST_SUITE_P(Volumes, FullRun, ::testing::ValuesIn(kVolumes), CaseName());

}  // namespace
}  // namespace vhtest::e2e
