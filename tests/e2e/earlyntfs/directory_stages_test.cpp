// Runs with each directory option on ntfs-image volumes of big fragmented
// directories, deep trees, attribute lists and named streams, alone and with
// the full file passes and the MFT's minimization. Afterwards, read through
// libntfs-3g: every stream, name and index as recorded, and the directories
// and attributes where the option puts them.
#include <functional>
#include <regex>
#include <stdexcept>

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

// What the summary of a screen counts as moved, over every category.
std::int64_t MovedInSummary(const std::string& screen) { return Counted(screen, "Moved: \\.*\\s+([0-9]+)\n"); }

struct Move {
  std::int64_t lcn;
  std::int64_t clusters;
};

// Where the moves of the first stage with this header went, as its progress lines name them.
std::vector<Move> MovesOfFirstStage(const std::string& screen, const std::string& header) {
  static const std::regex kMove("\\([0-9]+\\) to LCN 0x([0-9a-f]+) for ([0-9]+) Clusters");
  const std::size_t begin = screen.find(header);
  if (begin == std::string::npos) return {};
  const std::string stage = screen.substr(begin, screen.find("*** STAGE", begin) - begin);
  std::vector<Move> moves;
  for (std::sregex_iterator i(stage.begin(), stage.end(), kMove), end; i != end; ++i) {
    moves.push_back({std::stoll((*i)[1], nullptr, 16), std::stoll((*i)[2])});
  }
  return moves;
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

// The last cluster of the directory part of an announced area: the
// directories' clusters with a tenth to spare.
std::int64_t DirectoryAreaEnd(const Target& target, const DirectoryLayout& layout) {
  const std::int64_t dirs = Clusters(layout.directories);
  return target.lo + dirs + dirs / 10;
}

// Options 3 and 4 keep the target area clear of files for the stages that
// follow, and bring the directories and attributes into it. mkntfs puts the
// security descriptors and the upper-case table behind the MFT zone, where
// these areas begin; they are not moved out of the way but moved into the
// attribute area by the metadata stage at the end (with MFT=MIN already by
// the one that opens the run), so the run after finds the whole directory
// area free.
void ExpectAreaHeld(const std::string& screen, const DirectoryLayout& layout, bool directoriesInside) {
  const Target target = AnnouncedTarget(screen);
  for (const PlacedRuns& f : layout.files) {
    for (const auto& run : f.runs) {
      EXPECT_TRUE(run.lcn + run.length - 1 < target.lo || run.lcn > target.hi)
          << "record " << f.record << " at " << run.lcn << "+" << run.length << " in the target area\n"
          << screen;
    }
  }
  if (!directoriesInside) return;
  const std::int64_t hiDir = DirectoryAreaEnd(target, layout) + 1;
  for (const PlacedRuns& d : layout.directories) {
    EXPECT_FALSE(OutsideBounds(d, target.lo, hiDir)) << Listed(layout.directories, target.lo, hiDir) << screen;
  }
  for (const PlacedRuns& a : layout.attributes) {
    EXPECT_FALSE(OutsideBounds(a, target.lo, target.hi)) << Listed(layout.attributes, target.lo, target.hi);
  }
}

// The first metadata stage of a run, with MFT=MIN the one that opens it
// before the area is announced, puts nothing into the directory part of the
// area.
void ExpectFirstMetadataStageOutsideDirectoryArea(const std::string& screen, const DirectoryLayout& layout) {
  const Target target = AnnouncedTarget(screen);
  const std::int64_t hiDir = DirectoryAreaEnd(target, layout);
  for (const Move& move : MovesOfFirstStage(screen, "Minimizing Metadata Fragmentation")) {
    EXPECT_TRUE(move.lcn + move.clusters - 1 < target.lo || move.lcn > hiDir)
        << move.lcn << "+" << move.clusters << " in the directory area\n"
        << screen;
  }
}

TEST_P(DirectoryStages, KeepEveryFileAndBringTheDirectoriesTogether) {
  MakeImage("16M", 1024, kDirectoryMixes, false);
  RecordManifest();
  const VolumeTable table = ReadVolumeTable(image());
  const std::string screen = Run(GetParam().words);
  ExpectFilesIntact();
  ExpectVolumeSound();
  const Target target = AnnouncedTarget(screen);
  ASSERT_GE(target.lo, 0) << screen;
  EXPECT_LE(target.hi, table.totalClusters) << screen;
  EXPECT_GT(Counted(screen, "\rMoved ([0-9]+) directories to target area"), 0) << screen;
  EXPECT_GT(Counted(screen, "\rMoved ([0-9]+) attributes to target area"), 0) << screen;
  const DirectoryLayout first = ReadDirectoryLayout(image());
  for (const PlacedRuns& d : first.directories) EXPECT_EQ(Pieces(d.runs), 1u) << "record " << d.record;

  if (screen.find("Directories & Attributes (b)") == std::string::npos) {
    // Every directory went to the first run that held it: none lies beyond
    // the free run that could have held them all.
    for (const PlacedRuns& d : first.directories) {
      EXPECT_FALSE(OutsideBounds(d, 0, target.hi)) << Listed(first.directories, 0, target.hi) << screen;
    }
    return;
  }
  ExpectAreaHeld(screen, first, false);
  ExpectFirstMetadataStageOutsideDirectoryArea(screen, first);
  const std::string second = Run(GetParam().words);
  ExpectFilesIntact();
  ExpectVolumeSound();
  EXPECT_EQ(AnnouncedTarget(second).lo, target.lo) << second;
  ExpectAreaHeld(second, ReadDirectoryLayout(image()), true);
  ExpectFirstMetadataStageOutsideDirectoryArea(second, first);

  // By the third run everything lies where the stages put it: nothing moves.
  const std::string third = Run(GetParam().words);
  ExpectFilesIntact();
  ExpectVolumeSound();
  EXPECT_EQ(MovedInSummary(third), 0) << third;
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

// The volume's free space cut into runs of about `clusters` clusters: files
// of that size fill it, and every third one is deleted again.
void CutFreeSpace(const std::string& image, std::int64_t clusterBytes, std::int64_t clusters) {
  const std::string bytes(static_cast<std::size_t>(clusterBytes * clusters), 'f');
  vhtest::MakeNtfsFolder(image, "/filler");
  int made = 0;
  try {
    for (;; ++made) vhtest::AppendNtfsFile(image, "/filler/" + std::to_string(made), bytes);
  } catch (const std::runtime_error&) {
  }
  for (int i = 0; i < made; i += 3) vhtest::DeleteNtfsFile(image, "/filler/" + std::to_string(i));
}

struct CrampedCase {
  const char* name;
  const char* word;
};

// The areas of options 3 and 4 lie where they lie whatever they hold: the
// clearing finds few runs to move files to, and the stages still run.
const CrampedCase kCramped[] = {
    {"MftZone", "DIRS=MFTZ"},
    {"BehindBitmapStart", "DIRS=MFTM"},
};

class CrampedVolume : public EarlyNtfsBoot, public ::testing::WithParamInterface<CrampedCase> {};

TEST_P(CrampedVolume, ShowsTheTargetsAndLeavesTheVolumeSound) {
  MakeImage("16M", 1024, kDirectoryMixes, false);
  CutFreeSpace(image(), 1024, 100);
  RecordManifest();
  Schedule({"NTFS3=YES", GetParam().word});
  Boots boots = Boot({"--keys", "1.5s:y"});
  ASSERT_TRUE(RestartedOnce(boots)) << boots.output;
  const std::string& screen = boots.screens[0];
  ExpectFilesIntact();
  ExpectVolumeSound();
  EXPECT_NE(screen.find("\nNeed "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Target area is"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Directories & Attributes (b)"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(Options, CrampedVolume, ::testing::ValuesIn(kCramped), CaseName());

// Fills every free run of at least `clusters` clusters with a file of the
// run's length, so that no free run is left that long.
void FillFreeRunsOf(const std::string& image, std::int64_t clusterBytes, std::int64_t clusters,
                    const std::function<std::int64_t()>& largestFree) {
  for (int made = 0; largestFree() >= clusters; ++made) {
    const std::string bytes(static_cast<std::size_t>(clusterBytes * largestFree()), 'g');
    vhtest::AppendNtfsFile(image, "/filler/large" + std::to_string(made), bytes);
  }
}

// DIRS=FREE on a volume whose free space lies in runs shorter than the
// directories alone: the run shows the directories' need, says there is no
// room and goes on without the directory stages and the file passes to the
// paging file's fragments, the last files and the summary.
using DirectoryStagesWithoutRoom = EarlyNtfsBoot;

TEST_F(DirectoryStagesWithoutRoom, FirstFreeRunTooShortSkipsTheDirectoryStagesAndFilePasses) {
  MakeImage("16M", 1024, kDirectoryMixes, false);
  for (char piece = 'a'; piece < 'd'; ++piece) {
    vhtest::AppendNtfsFile(image(), "/pagefile.sys", std::string(4096, piece));
    vhtest::AppendNtfsFile(image(), "/between.bin", std::string(1024, piece));
  }
  CutFreeSpace(image(), 1024, 8);
  const DirectoryLayout before = ReadDirectoryLayout(image());
  const std::int64_t directories = Clusters(before.directories);
  ASSERT_GT(Clusters(before.attributes), 0);
  FillFreeRunsOf(image(), 1024, directories, [this] { return Report().largestFree; });
  ASSERT_LT(Report().largestFree, directories);
  SetPagingFiles("C:\\pagefile.sys 1 1");
  RecordManifest();
  Schedule({"NTFS3=YES", "DIRS=FREE", "FILES=FULL", "PAGE=MIN", "LAST50"});

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_TRUE(RestartedOnce(boots)) << boots.output;
  const std::string& screen = boots.screens[0];
  static const std::regex kNeed("\nNeed ([0-9]+) clusters for directories & attributes\n");
  std::smatch need;
  ASSERT_TRUE(std::regex_search(screen, need, kNeed)) << screen;
  EXPECT_EQ(std::stoll(need[1]), Clusters(ReadDirectoryLayout(image()).directories)) << screen;
  const std::size_t refused = screen.find("Couldn't find enough free space for directories & attributes.\n");
  const std::size_t paging = screen.find("Minimizing Paging File Fragmentation");
  const std::size_t last = screen.find("The last files on the disk are:");
  const std::size_t summary = screen.find("Moved: ");
  ASSERT_NE(refused, std::string::npos) << screen;
  EXPECT_TRUE(refused < paging && paging < last && last < summary && summary != std::string::npos) << screen;
  EXPECT_EQ(screen.find("Target area is"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Directories & Attributes"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Zudozezenting Files"), std::string::npos) << screen;
  ExpectFilesIntact();
  ExpectVolumeSound();
}

using CombinedRun = DirectoryStages;

TEST_F(CombinedRun, ShowsEveryStageInOrderUnderRisingNumbers) {
  MakeImage("16M", 1024, kDirectoryMixes, false);
  const std::string screen = Run({"DIRS=MFTZ", "FILES=FULL", "MFT=MIN"});
  const std::vector<std::string> headers = StageHeaders(screen);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    EXPECT_EQ(headers[i].substr(0, headers[i].find(' ')), std::to_string(i)) << screen;
  }
  std::string order;
  for (const std::string& header : headers) order += header.substr(header.find(' ') + 1) + "\n";
  EXPECT_EQ(order,
            "Minimizing MFT Fragmentation\n"
            "Minimizing Metadata Fragmentation\n"
            "Gathering Volume Data\n"
            "Clearing Directory & Attribute Target Area\n"
            "Zudozezenting/Consolidating Directories & Attributes (b)\n"
            "Minimizing Metadata Fragmentation\n"
            "Zudozezenting Files and Consolidating Free Space\n"
            "Zudozezenting Files and Closing Gaps in Free Space\n"
            "Zudozezenting Files and Consolidating Free Space\n"
            "Zudozezenting Files To Contiguous Free Space Only\n"
            "Zudozezenting Files and Consolidating Free Space\n")
      << screen;
  // The summary counts what these stages moved.
  EXPECT_NE(screen.find("Directories Moved: "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Non-resident Attributes Moved: "), std::string::npos) << screen;
}

}  // namespace
}  // namespace vhtest::e2e
