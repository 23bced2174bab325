// The paging files named in the registry's PagingFiles for the volume:
// recreated empty when a run that was to zero them does not happen, the
// placement file written before a run that is to place the paging file, and
// neither with NOMOVE.
#include "earlyntfs_boot.h"
#include "ntfs_reference.h"

namespace vhtest::e2e {
namespace {

constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;

using PagingFiles = EarlyNtfsBoot;

// The screen up to the Esc notice, then the stages that the paging-file
// option asks for, beginning with the gathering pass and ending with the summary.
void ExpectScreenThenStages(const std::string& screen, const std::string& beforeStages) {
  EXPECT_EQ(screen.substr(0, beforeStages.size()), beforeStages);
  const std::string stages = screen.substr(std::min(beforeStages.size(), screen.size()));
  EXPECT_EQ(stages.rfind(Format(19, 0), 0), 0u) << stages;
  EXPECT_TRUE(stages.ends_with(Text(64))) << stages;
}

struct NoRun {
  const char* name;
  bool marker;
};

void PrintTo(const NoRun& noRun, std::ostream* out) { *out << noRun.name; }

class ZeroWithoutARun : public EarlyNtfsBoot, public ::testing::WithParamInterface<NoRun> {};

TEST_P(ZeroWithoutARun, RecreatesTheVolumesPagingFilesEmpty) {
  MakeNtfs();
  vhtest::AppendNtfsFile(image(), "/pagefile.sys", std::string(100000, '\x5A'));
  SetPagingFiles("C:\\pagefile.sys 16 32\\0D:\\other.sys 8 8");
  RecordManifest();
  if (GetParam().marker) {
    Schedule({"NTFS3=YES", "PAGE=ZERO"});
  } else {
    SetBootExecute("autocheck autochk *\\0EarlyNtfs C: NTFS3=YES PAGE=ZERO");
  }

  Boots boots = Boot({"--keys", "1.5s:n"});

  ASSERT_EQ(boots.screens.size(), 1u) << boots.output;
  EXPECT_EQ(boots.screens[0], GetParam().marker ? "\r\n" + Confirmation({10}) + Text(36) : "\r\n");
  EXPECT_EQ(boots.summary, kWentOn);
  auto pagefile = vhtest::NtfsReference(image()).ReadFile("/pagefile.sys");
  ASSERT_TRUE(pagefile);
  EXPECT_EQ(pagefile->size(), 0u);
  EXPECT_FALSE(vhtest::NtfsReference(image()).ReadFile("/other.sys")) << "a paging file of another volume";
  ExpectFilesIntact({"/pagefile.sys"});
}

const NoRun kNoRuns[] = {{"Declined", true}, {"NoMarker", false}};
INSTANTIATE_TEST_SUITE_P(Boots, ZeroWithoutARun, ::testing::ValuesIn(kNoRuns), CaseName());

// The registry names a paging file in a folder: that file is the one made
// empty, and a file of the same name in the root stays as it was.
TEST_F(PagingFiles, ZeroKeepsThePagingFilesFolder) {
  MakeNtfs();
  vhtest::MakeNtfsFolder(image(), "/sys");
  vhtest::AppendNtfsFile(image(), "/sys/pf.sys", std::string(20000, '\x5A'));
  vhtest::AppendNtfsFile(image(), "/pf.sys", std::string(5000, 'r'));
  SetPagingFiles("C:\\sys\\pf.sys 1 1");
  RecordManifest();
  Schedule({"NTFS3=YES", "PAGE=ZERO"});

  Boots boots = Boot({"--keys", "1.5s:n"});

  EXPECT_EQ(boots.summary, kWentOn);
  auto pagefile = vhtest::NtfsReference(image()).ReadFile("/sys/pf.sys");
  ASSERT_TRUE(pagefile);
  EXPECT_EQ(pagefile->size(), 0u);
  ExpectFilesIntact({"/sys/pf.sys"});
}

TEST_F(PagingFiles, PlaceWritesThePlacementFileBeforeTheRun) {
  MakeNtfs();
  SetPagingFiles("C:\\pagefile.sys 1 2");
  RecordManifest();
  Schedule({"NTFS3=YES", "PAGE=PLACE"});

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  ExpectScreenThenStages(boots.screens[0], "\r\n" + Confirmation({10}) + Text(1) + kSecondBannerLine + kNtfs3Echo +
                                               Text(142) + "\n" + Format(73, "C:\\pagefile.sys") + "\n" +
                                               VolumeDataTable(ReadVolumeTable(image())) + EscNotice());
  EXPECT_TRUE(RestartedOnce(boots)) << boots.summary;
  const vhtest::NtfsReference volume(image());
  auto pagefile = volume.ReadFile("/pagefile.sys");
  ASSERT_TRUE(pagefile);
  std::string ducks;
  for (int i = 0; i < 16385 * 8; ++i) ducks += "Iamaduck";
  EXPECT_EQ(pagefile->size(), 1048640u);
  EXPECT_TRUE(*pagefile == ducks);
  EXPECT_EQ(volume.FileAttributes(volume.RecordOf("/pagefile.sys")) & (kHidden | kSystem), kHidden | kSystem);
  ExpectFilesIntact({"/pagefile.sys"});
}

TEST_F(PagingFiles, PlaceWithTooLittleFreeSpaceRunsWithoutThePlacementFile) {
  MakeNtfs();
  SetPagingFiles("C:\\pagefile.sys 64 64");
  RecordManifest();
  Schedule({"NTFS3=YES", "PAGE=PLACE", "DIRS=NONE"});

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  // Placement is off: no stage runs.
  EXPECT_EQ(boots.screens[0], "\r\n" + Confirmation({10}) + Text(1) + kSecondBannerLine + kNtfs3Echo + Text(142) +
                                  Text(129) + "\n" + Format(73, "C:\\pagefile.sys") + Text(74) + Text(75) + "\n" +
                                  VolumeDataTable(ReadVolumeTable(image())) + EscNotice() + Text(64));
  EXPECT_TRUE(RestartedOnce(boots)) << boots.summary;
  EXPECT_FALSE(vhtest::NtfsReference(image()).ReadFile("/pagefile.sys"));
  ExpectFilesIntact();
}

// NOMOVE is a dry run: the paging file is neither zeroed (at the start or on
// the boot after the run) nor replaced by the placement file.
struct DryRun {
  const char* name;
  const char* pageWord;
};

void PrintTo(const DryRun& dryRun, std::ostream* out) { *out << dryRun.name; }

class PagingFileDryRun : public EarlyNtfsBoot, public ::testing::WithParamInterface<DryRun> {};

TEST_P(PagingFileDryRun, WritesNothingButTheMarkersDeletion) {
  MakeNtfs();
  vhtest::AppendNtfsFile(image(), "/pagefile.sys", std::string(100000, '\x5A'));
  SetPagingFiles("C:\\pagefile.sys 1 2");
  Schedule({"NTFS3=YES", "NOMOVE", GetParam().pageWord, "DIRS=NONE"});
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  EXPECT_EQ(boots.summary, kRestartedOnce) << boots.output;
  ExpectOnlyMarkerDeleted();
}

const DryRun kDryRuns[] = {{"Zero", "PAGE=ZERO"}, {"Place", "PAGE=PLACE"}};
INSTANTIATE_TEST_SUITE_P(Options, PagingFileDryRun, ::testing::ValuesIn(kDryRuns), CaseName());

// PAGE=MIN: a paging file in pieces is moved whole into the largest free
// run; one already in one piece is left alone and the stage does not run.
struct Minimize {
  const char* name;
  int pieces;  // the paging file is written in this many rounds between another file's
};

void PrintTo(const Minimize& m, std::ostream* out) { *out << m.name; }

class MinimizePagingFile : public EarlyNtfsBoot, public ::testing::WithParamInterface<Minimize> {};

TEST_P(MinimizePagingFile, MovesAPagingFileInPiecesIntoTheLargestFreeRun) {
  MakeNtfs(1024);
  for (int i = 0; i < GetParam().pieces; ++i) {
    vhtest::AppendNtfsFile(image(), "/pagefile.sys", std::string(40960, static_cast<char>('a' + i)));
    vhtest::AppendNtfsFile(image(), "/between.bin", std::string(1024, static_cast<char>('A' + i)));
  }
  std::int64_t record = 0;
  {
    const vhtest::NtfsReference volume(image());
    record = volume.RecordOf("/pagefile.sys");
    ASSERT_EQ(Pieces(volume.Runs(record, 0x80)), static_cast<std::size_t>(GetParam().pieces));
  }
  SetPagingFiles("C:\\pagefile.sys 1 1");
  RecordManifest();
  Schedule({"NTFS3=YES", "PAGE=MIN", "DIRS=NONE"});

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  const std::string& screen = boots.screens[0];
  EXPECT_TRUE(RestartedOnce(boots)) << boots.summary;
  if (GetParam().pieces > 1) {
    const std::string closing = (Format(115, 1) + std::string(86, ' ')).substr(0, 75) + "\n\n";
    EXPECT_NE(screen.find(Format(30, 1)), std::string::npos) << screen;
    EXPECT_NE(screen.find(closing), std::string::npos) << screen;
  } else {
    EXPECT_NE(screen.find(Text(88)), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Minimizing Paging File Fragmentation"), std::string::npos) << screen;
  }
  ExpectFilesIntact();
  ExpectVolumeSound();
  const vhtest::NtfsReference volume(image());
  EXPECT_EQ(Pieces(volume.Runs(record, 0x80)), 1u);
}

const Minimize kMinimizes[] = {{"InPieces", 6}, {"InOnePiece", 1}};
INSTANTIATE_TEST_SUITE_P(Files, MinimizePagingFile, ::testing::ValuesIn(kMinimizes), CaseName());

}  // namespace
}  // namespace vhtest::e2e
