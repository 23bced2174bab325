// EarlyFat's stages on fragmented FAT16 and FAT32 volumes made by fat-image,
// with each folder option and the file passes: every file reads back as it
// was, the volume is consistent, the fragmented files and folders are gone,
// the folders lie where their option puts them, the free space is in fewer,
// larger runs, and a second run finds little to do. The screen and the log
// show the stages' titles and closing lines.
#include <algorithm>
#include <cstdio>

#include "fat_reference.h"
#include "fat_volume_runs.h"

namespace vhtest::e2e {
namespace {

constexpr ImageRecipe kFat16{16, "16M", "2048", "interleaved,directories,long-names,deep,attributes"};
constexpr ImageRecipe kFat16Small{16, "8M", "512", "interleaved,directories,long-names,deep"};
constexpr ImageRecipe kFat32{32, "34M", "512", "interleaved,directories,long-names,deep,bigdir"};
constexpr ImageRecipe kFat32Large{32, "300M", "4096", "interleaved,directories,long-names"};

// Where the folder option leaves the directories: untouched, each tree
// contiguous, each tree nearer LCN 0 where a run below it holds it (so a
// tree with none stays as it is), at the front, in the middle.
enum class Folders { kUntouched, kContiguous, kTowardZero, kFront, kMiddle };

struct StagesCase {
  const char* name;
  ImageRecipe recipe;
  std::vector<std::string> words;
  std::vector<ULONG> titles;    // catalogue numbers after the gathering's
  std::vector<ULONG> closings;  // the closing lines that must come
  Folders folders;
  bool files;  // the file passes ran
};

constexpr ULONG kGathering = 19;
constexpr ULONG kConsolidation = 180;
constexpr ULONG kClearing = 181;
constexpr ULONG kBand = 25;
constexpr ULONG kGap = 26;
constexpr ULONG kLaterBand = 29;
constexpr ULONG kContiguousOnly = 28;
const std::vector<ULONG> kFilePasses{kBand, kGap, kLaterBand, kContiguousOnly, kLaterBand};
const std::vector<ULONG> kFileClosings{99, 101, 102};

std::vector<ULONG> Then(std::vector<ULONG> first, const std::vector<ULONG>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

struct CaseName {
  std::string operator()(const ::testing::TestParamInfo<StagesCase>& c) const { return c.param.name; }
};

class Stages : public FatVolumeRun, public ::testing::WithParamInterface<StagesCase> {
 protected:
  std::vector<std::string> ExpectedTitles() const {
    std::vector<std::string> titles{Format(kGathering, 1).substr(0, Format(kGathering, 1).size() - 1)};
    LONG stage = 1;
    for (ULONG id : GetParam().titles) {
      const std::string title = Format(id, ++stage);
      titles.push_back(title.substr(0, title.size() - 1));
    }
    return titles;
  }
};

TEST_P(Stages, LeaveEveryFileIntactAndTheVolumeLessFragmented) {
  const StagesCase& c = GetParam();
  MakeImage(c.recipe);
  ScatterFreeSpace();
  RecordManifest();
  const std::set<std::string> directories = RecordedDirectories(manifest());
  const FragmentationReport before = ReadFragmentation(image());
  ASSERT_GT(before.fragmentedFiles, 0) << before.text;

  std::vector<std::string> words = c.words;
  words.push_back("VERBOSE");
  words.push_back("LOG=");
  words.push_back("LEV=2");  // the stage lines go to the log too
  const Boots boots = ScheduledRun(words);

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  const std::string& screen = boots.screens[0];
  EXPECT_EQ(StageTitles(screen), ExpectedTitles()) << screen;
  for (ULONG id : c.closings)
    EXPECT_FALSE(ClosingCounts(screen, id).empty()) << "closing line " << id << "\n" << screen;
  EXPECT_NE(screen.find(Text(64)), std::string::npos) << screen;
  const std::string log = LogText(FolderFile("rodezoC.log"));
  for (const std::string& title : ExpectedTitles()) EXPECT_NE(log.find(title + "\n"), std::string::npos) << title;
  EXPECT_NE(log.find(Text(64)), std::string::npos);
  ExpectVerified();

  const FragmentationReport after = ReadFragmentation(image());
  EXPECT_EQ(after.freeClusters, before.freeClusters);
  if (c.files) {
    EXPECT_EQ(after.fragmentedFiles, 0) << after.text;
    EXPECT_LT(after.freeRuns, before.freeRuns) << before.text << after.text;
  }
  if (c.files && c.folders == Folders::kUntouched) {
    EXPECT_GE(after.largestFreeRun, before.largestFreeRun) << before.text << after.text;
  }
  if (c.folders != Folders::kUntouched && c.folders != Folders::kTowardZero) {
    // Only the FAT32 root directory, which never moves, may stay in pieces.
    for (const std::string& line : after.fragmented) {
      EXPECT_TRUE(line.rfind("file ", 0) == 0 || line.rfind("directory /: ", 0) == 0) << line << "\n" << after.text;
    }
  }
  const auto pieces = ReadPieces(image());
  std::uint32_t lowest = UINT32_MAX, highest = 0;
  for (const auto& [path, list] : pieces) {
    if (directories.count(path) == 0) continue;
    for (const Piece& p : list) {
      lowest = std::min(lowest, p.first - 2);
      highest = std::max(highest, p.first - 2 + p.count);
    }
  }
  const std::uint64_t total = ReadFatReference(image(), c.recipe.fatBits).clusterCount;
  if (c.folders == Folders::kFront) {
    // The FAT32 root stays where it is, so a tree that does not fit between
    // its pieces goes to the next run that holds it.
    EXPECT_LT(highest, total / 4) << "folders at the front";
  }
  if (c.folders == Folders::kMiddle) {
    EXPECT_GE(lowest, total / 2 - total / 100) << "folders in the middle";
  }

  // A second run right after finds little to do (a folder option moves the
  // trees again by design, and the files after them).
  if (!c.files || c.folders != Folders::kUntouched) return;
  RecordManifest();
  const Boots again = ScheduledRun(c.words);
  ASSERT_EQ(again.screens.size(), 2u) << again.output;
  long long movedAgain = 0;
  for (ULONG id : kFileClosings) {
    for (long long n : ClosingCounts(again.screens[0], id)) movedAgain += n;
  }
  EXPECT_LE(movedAgain, before.files / 20 + 1) << again.screens[0];
  ExpectVerified();
}

INSTANTIATE_TEST_SUITE_P(Volumes, Stages,
                         ::testing::Values(StagesCase{"Fat16FilesOnly",
                                                      kFat16,
                                                      {"DIRS=NONE", "FILES=FULL"},
                                                      kFilePasses,
                                                      kFileClosings,
                                                      Folders::kUntouched,
                                                      true},
                                           StagesCase{"Fat16SmallClustersContiguousFolders",
                                                      kFat16Small,
                                                      {"DIRS=FREE", "FILES=FULL"},
                                                      Then({kConsolidation}, kFilePasses),
                                                      Then({189}, kFileClosings),
                                                      Folders::kContiguous,
                                                      true},
                                           StagesCase{"Fat32FoldersToTheFront",
                                                      kFat32,
                                                      {"DIRS=MFTZ", "FILES=FULL"},
                                                      Then({kClearing, kConsolidation}, kFilePasses),
                                                      Then({94, 190, 189}, kFileClosings),
                                                      Folders::kFront,
                                                      true},
                                           StagesCase{"Fat32FoldersToTheMiddle",
                                                      kFat32,
                                                      {"DIRS=MFTM", "FILES=NONE"},
                                                      {kClearing, kConsolidation},
                                                      {94, 190, 189},
                                                      Folders::kMiddle,
                                                      false},
                                           StagesCase{"Fat16FoldersTowardZero",
                                                      kFat16,
                                                      {"DIRS=ZERO", "FILES=FULL"},
                                                      Then({kConsolidation}, kFilePasses),
                                                      Then({189}, kFileClosings),
                                                      Folders::kTowardZero,
                                                      true},
                                           StagesCase{"Fat32FilesOnly",
                                                      kFat32,
                                                      {"DIRS=NONE", "FILES=FULL"},
                                                      kFilePasses,
                                                      kFileClosings,
                                                      Folders::kUntouched,
                                                      true},
                                           StagesCase{"Fat32LargeClusters",
                                                      kFat32Large,
                                                      {"DIRS=FREE", "FILES=FULL"},
                                                      Then({kConsolidation}, kFilePasses),
                                                      Then({189}, kFileClosings),
                                                      Folders::kContiguous,
                                                      true}),
                         CaseName());

// With NOMOVE every stage lists its candidates at log level 4, and nothing moves.
TEST_F(FatVolumeRun, WithNomoveEveryStageListsItsCandidatesAndNothingMoves) {
  MakeImage(kFat16);
  ScatterFreeSpace();
  RecordManifest();
  const auto before = ReadPieces(image());

  const Boots boots = ScheduledRun({"DIRS=MFTZ", "FILES=FULL", "NOMOVE", "LEV=4"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  const std::string& screen = boots.screens[0];
  EXPECT_EQ(StageTitles(screen).size(), 8u) << screen;
  EXPECT_NE(screen.find("Name=C:\\interleaved\\FILE-1.BIN, Size = 12 Clusters, #Extents=5, #Fragments=5\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Found space at Lcn="), std::string::npos) << screen;
  for (ULONG id : {94u, 190u, 189u, 99u, 101u, 102u}) {
    const std::vector<long long> counts = ClosingCounts(screen, id);
    EXPECT_FALSE(counts.empty()) << id;
    for (long long n : counts) EXPECT_EQ(n, 0) << id;
  }
  EXPECT_TRUE(SamePlaces(before, ReadPieces(image())));
  ExpectVerified();
}

// The plain screen of a default run (folders into contiguous free space) on a
// volume with one folder tree of two directories, and of a volume with no files.
struct PlainRun {
  const char* name;
  bool files;
  std::string stages;
};

std::string SummaryLine(const std::string& words, int count) {
  std::string line = words + Text(63);
  line.resize(65, '.');
  char number[16];
  std::snprintf(number, sizeof number, " %8d\n", count);
  return line + number;
}

std::string MoveLine(const std::string& prefix, const std::string& tail) {
  std::string line = prefix + std::string(51, ' ');
  line.resize(72);
  return line + tail;
}

std::string Closing(const std::string& line) { return line + std::string(75 - line.size(), ' ') + "\n\n"; }

class PlainScreen : public EarlyFatBoot, public ::testing::WithParamInterface<PlainRun> {};

TEST_P(PlainScreen, ShowsTheStagesAsTheCatalogueWords) {
  if (GetParam().files) {
    MakeVolume(SmallFatFormat(16));
  } else {
    MakeFatImage(image(), SmallFatFormat(16));
  }
  Schedule({});
  RecordFiles();

  const Boots boots = Boot({"--keys", "y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  EXPECT_EQ(StagesOf(boots.screens[0]), GetParam().stages);
  ExpectFilesIntact();
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, PlainScreen,
    ::testing::Values(PlainRun{"OneFolderTree", true,
                               "*** STAGE 1 ***\n" + Format(86, 5) + Format(188, 2) + "\n" + "*** STAGE 2 ***\n" +
                                   MoveLine("\r\r[99%] " + Text(156) + Text(160) + Text(157) + "file ", " |") +
                                   Closing(Format(189, 1)) + Format(86, 5) +
                                   SummaryLine(Text(56) + Text(58) + Text(60), 1) + Text(64)},
                      PlainRun{"NoFiles", false, "*** STAGE 1 ***\n" + Text(89) + Text(64)}),
    [](const ::testing::TestParamInfo<PlainRun>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace vhtest::e2e
