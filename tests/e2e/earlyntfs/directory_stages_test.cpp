// Runs with each directory option on ntfs-image volumes of big fragmented
// directories, deep trees, attribute lists and named streams, alone and with
// the full file passes and the MFT's minimization. Afterwards, read through
// libntfs-3g: every stream, name and index as recorded, and the directories
// and attributes where the option puts them.
#include <regex>

#include "directory_layout.h"
#include "earlyntfs_boot.h"
#include "ntfs_image_facts.h"

namespace vhtest::e2e {
namespace {

constexpr const char* kDirectoryMixes = "fragmented,attrlist-nonresident,streams,bigdir,deep";

struct Target {
  std::int64_t lo = -1;
  std::int64_t hi = -1;
};

// The area the run announced, or {-1, -1}.
Target AnnouncedTarget(const std::string& screen) {
  static const std::regex kTargetLine("Target area is LCNs 0x([0-9a-f]+)-0x([0-9a-f]+)");
  std::smatch m;
  if (!std::regex_search(screen, m, kTargetLine)) return {};
  return {std::stoll(m[1], nullptr, 16), std::stoll(m[2], nullptr, 16)};
}

std::int64_t Counted(const std::string& screen, const std::string& pattern) {
  const std::regex line(pattern);
  std::int64_t total = 0;
  for (std::sregex_iterator i(screen.begin(), screen.end(), line), end; i != end; ++i) total += std::stoll((*i)[1]);
  return total;
}

// Where the stage headers stand in the screen, in order, by their words.
std::vector<std::string> StageHeaders(const std::string& screen) {
  static const std::regex kHeader("\\*\\*\\* STAGE ([0-9]+) \\*\\*\\* ([^\n]*)");
  std::vector<std::string> headers;
  for (std::sregex_iterator i(screen.begin(), screen.end(), kHeader), end; i != end; ++i) {
    headers.push_back((*i)[1].str() + " " + (*i)[2].str());
  }
  return headers;
}

std::string Listed(const std::vector<PlacedRuns>& placed, std::int64_t lo, std::int64_t hi) {
  std::string text;
  for (const PlacedRuns& entry : placed) {
    if (!OutsideBounds(entry, lo, hi)) continue;
    text += " record " + std::to_string(entry.record) + ":";
    for (const auto& run : entry.runs) text += " " + std::to_string(run.lcn) + "+" + std::to_string(run.length);
  }
  return text;
}

struct DirectoryCase {
  const char* name;
  std::vector<std::string> words;
};

class DirectoryStages : public EarlyNtfsBoot, public ::testing::WithParamInterface<DirectoryCase> {
 protected:
  std::string Run(const std::vector<std::string>& words) {
    std::vector<std::string> all{"NTFS3=YES"};
    all.insert(all.end(), words.begin(), words.end());
    Schedule(all);
    Boots boots = Boot({"--keys", "1.5s:y"});
    EXPECT_TRUE(RestartedOnce(boots)) << boots.output;
    EXPECT_NE(boots.output.find(Text(64)), std::string::npos) << boots.output;
    return boots.screens.empty() ? "" : boots.screens[0];
  }
};

TEST_P(DirectoryStages, KeepEveryFileAndBringTheDirectoriesTogether) {
  MakeImage("16M", 1024, kDirectoryMixes, false);
  RecordManifest();
  const std::string screen = Run(GetParam().words);
  ExpectFilesIntact();
  ExpectVolumeSound();
  const Target target = AnnouncedTarget(screen);
  ASSERT_GE(target.lo, 0) << screen;
  const DirectoryLayout layout = ReadDirectoryLayout(image());
  const VolumeTable table = ReadVolumeTable(image());
  EXPECT_LE(target.hi, table.totalClusters) << screen;
  EXPECT_GT(Counted(screen, "\rMoved ([0-9]+) directories to target area"), 0) << screen;
  EXPECT_GT(Counted(screen, "\rMoved ([0-9]+) attributes to target area"), 0) << screen;

  const bool area = screen.find("Directories & Attributes (b)") != std::string::npos;
  if (area) {
    // The directories in the directory area, the attributes behind them.
    const std::int64_t dirs = Clusters(layout.directories);
    const std::int64_t hiDir = target.lo + dirs + dirs / 10 + 1;
    for (const PlacedRuns& d : layout.directories) {
      EXPECT_FALSE(OutsideBounds(d, target.lo, hiDir)) << Listed(layout.directories, target.lo, hiDir) << screen;
    }
    for (const PlacedRuns& a : layout.attributes) {
      EXPECT_FALSE(OutsideBounds(a, target.lo, target.hi)) << Listed(layout.attributes, target.lo, target.hi);
    }
  } else {
    // Every directory and attribute went to the first run that held it: none
    // lies beyond the free run that could have held them all.
    for (const PlacedRuns& d : layout.directories) {
      EXPECT_FALSE(OutsideBounds(d, 0, target.hi)) << Listed(layout.directories, 0, target.hi) << screen;
    }
  }
}

const DirectoryCase kOptions[] = {
    {"FreeRun", {"DIRS=FREE"}},
    {"FrontOfVolume", {"DIRS=ZERO"}},
    {"MftZone", {"DIRS=MFTZ"}},
    {"BehindBitmapStart", {"DIRS=MFTM"}},
    {"FreeRunWithFullPasses", {"DIRS=FREE", "FILES=FULL", "MFT=MIN"}},
    {"FrontOfVolumeWithFullPasses", {"DIRS=ZERO", "FILES=FULL", "MFT=MIN"}},
    {"MftZoneWithFullPasses", {"DIRS=MFTZ", "FILES=FULL", "MFT=MIN"}},
    {"BehindBitmapStartWithFullPasses", {"DIRS=MFTM", "FILES=FULL", "MFT=MIN"}},
};

INSTANTIATE_TEST_SUITE_P(Options, DirectoryStages, ::testing::ValuesIn(kOptions), CaseName());

}  // namespace
}  // namespace vhtest::e2e
