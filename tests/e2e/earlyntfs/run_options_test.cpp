// What the option words make of a confirmed run: NOMOVE walks every pass
// and moves nothing (the screen and the log show each stage's header and
// closing line, the progress rewritten in place); FILES=LIST moves exactly
// the listed files; EX= keeps its files where they are; Esc during a stage
// stops the run between two files with every file intact.
#include <fstream>
#include <regex>

#include "earlyntfs_boot.h"
#include "ntfs_reference.h"
#include "text/utf.h"

namespace vhtest::e2e {
namespace {

constexpr std::uint32_t kData = 0x80;
constexpr const char* kFileOne = "/fragmented/file-1.bin";
constexpr const char* kFileTwo = "/fragmented/file-2.bin";

// The closing line of a stage: the counter line blanked to 75 columns.
std::string ClosingLine(ULONG id, std::int64_t count) {
  return (Format(id, count) + std::string(86, ' ')).substr(0, 75) + "\n\n";
}

// Files the stages walk: the root and every base record from 12 on.
std::int64_t FilesOnDisk(const std::string& image) {
  vhtest::NtfsReference volume(image);
  const std::vector<std::uint8_t> bitmap = volume.MftBitmap();
  std::int64_t files = 1;
  for (std::int64_t n = 12; n < static_cast<std::int64_t>(bitmap.size()) * 8; ++n) {
    if ((bitmap[n / 8] >> (n % 8) & 1) == 0) continue;
    const std::vector<std::uint8_t> record = volume.Record(n);
    if (record.size() > 0x13 && (record[0x12] | record[0x13]) != 0) ++files;
  }
  return files;
}

// The screen without its progress lines: what the log holds of it.
std::string WithoutProgress(const std::string& screen) {
  static const std::regex kProgress("\r\\[[ 0-9][0-9]%\\] (Located [0-9]+ files\\.\\.\\.        )?");
  return std::regex_replace(screen, kProgress, "");
}

std::string FromFirstStage(const std::string& text) {
  const std::size_t at = text.find("*** STAGE 0 ***");
  return at == std::string::npos ? "" : text.substr(at);
}

// The log file's text: UTF-16LE after the byte-order mark, CR LF line ends.
std::string LogText(const std::string& bytes) {
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto c =
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (c != u'\r' || i + 3 >= bytes.size() || bytes[i + 2] != '\n') units += c;
  }
  return vh::Utf16ToUtf8(units);
}

using RunOptions = EarlyNtfsBoot;

TEST_F(RunOptions, NoMoveWalksEveryPassAndMovesNothing) {
  MakeImage("16M", 1024, "fragmented", false);
  RecordManifest();
  Schedule({"NTFS3=YES", "FILES=FULL", "NOMOVE", "DIRS=NONE", "LOG=A:\\run.log", "LEV=2"});
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  const std::string stages = "*** STAGE 0 *** Gathering Volume Data\n" + Format(86, FilesOnDisk(image())) + "\n\n" +
                             Format(25, 1) + ClosingLine(99, 0) + Format(26, 2) + ClosingLine(101, 0) + Format(27, 3) +
                             ClosingLine(99, 0) + Format(28, 4) + ClosingLine(102, 0) + Format(29, 5) +
                             ClosingLine(99, 0) + Text(64);
  EXPECT_EQ(WithoutProgress(FromFirstStage(boots.screens[0])).substr(0, stages.size()), stages);
  EXPECT_NE(boots.screens[0].find("\r[ 5%] "), std::string::npos) << "the progress line rewrites itself";
  EXPECT_EQ(FromFirstStage(LogText(FolderFile("RUN.LOG"))).substr(0, stages.size()), stages);
  EXPECT_EQ(boots.summary, kRestartedOnce);
  ExpectOnlyMarkerDeleted();
}

// The MFT zone starts at the MFT and holds it with a tenth to spare, no more
// than an eighth of the volume unless the MFT needs it.
TEST_F(RunOptions, TheMftZoneIsSetFromTheMftsOwnSize) {
  MakeImage("16M", 1024, "fragmented", false);
  Schedule({"NTFS3=YES", "FILES=FULL", "NOMOVE", "LEV=2"});
  const VolumeTable t = ReadVolumeTable(image());
  std::int64_t mftClusters = 0;
  for (const vhtest::NtfsRun& run : vhtest::NtfsReference(image()).Runs(0, kData)) mftClusters += run.length;

  Boots boots = Boot({"--keys", "1.5s:y"});

  std::int64_t length = std::min(t.mftZoneEnd - t.mftZoneStart + mftClusters, t.totalClusters / 8);
  length = std::max(length, mftClusters + mftClusters / 10);
  char zone[96];
  std::snprintf(zone, sizeof zone, "After test 1: MFTZONESTART=0x%08llx MFTZONEEND=0x%08llx ",
                static_cast<long long>(t.mftStartLcn), static_cast<long long>(t.mftStartLcn + length));
  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  EXPECT_NE(boots.screens[0].find(zone), std::string::npos) << zone << "\n" << boots.screens[0];
}

// The list names a file, the root, a file of the file system and a record
// that is no longer in use, directly before a fragmented file's: only the
// first file moves.
TEST_F(RunOptions, ListedFilesAreTheOnlyOnesMoved) {
  MakeImage("16M", 1024, "fragmented", false);
  std::int64_t one = 0, freed = 0, next = 0;
  std::vector<vhtest::NtfsRun> nextRuns;
  {
    vhtest::NtfsReference before(image());
    one = before.RecordOf(kFileOne);
    freed = before.RecordOf(kFileTwo);
    next = before.RecordOf("/fragmented/file-3.bin");
    nextRuns = before.Runs(next, kData);
    ASSERT_GT(Pieces(before.Runs(one, kData)), 1u);
    ASSERT_GT(Pieces(nextRuns), 1u);
  }
  ASSERT_EQ(next, freed + 1) << "the freed record lies just before a fragmented file's";
  vhtest::DeleteNtfsFile(image(), kFileTwo);
  RecordManifest();
  Schedule({"NTFS3=YES", "FILES=LIST", "FILEX=" + std::to_string(one) + ",5,3," + std::to_string(freed)});

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  const std::string closing = std::string("\rMoved 1 files during specific file moves") + std::string(86, ' ');
  EXPECT_NE(boots.screens[0].find(closing.substr(0, 75) + "\n\n"), std::string::npos) << boots.screens[0];
  ExpectFilesIntact();
  ExpectVolumeSound();
  vhtest::NtfsReference after(image());
  EXPECT_EQ(Pieces(after.Runs(one, kData)), 1u);
  EXPECT_EQ(after.Runs(next, kData), nextRuns) << "a file not listed";
}

TEST_F(RunOptions, ExcludedFilesStayWhereTheyAre) {
  MakeImage("16M", 1024, "fragmented", false);
  RecordManifest();
  std::int64_t one = 0, two = 0;
  std::vector<vhtest::NtfsRun> oneRuns;
  {
    vhtest::NtfsReference before(image());
    one = before.RecordOf(kFileOne);
    two = before.RecordOf(kFileTwo);
    oneRuns = before.Runs(one, kData);
    ASSERT_GT(oneRuns.size(), 1u);
    ASSERT_GT(before.Runs(two, kData).size(), 1u);
  }
  Schedule({"NTFS3=YES", "FILES=FULL", "EX=*\\file-1.bin"});

  Boots boots = Boot({"--keys", "1.5s:y"});

  EXPECT_TRUE(RestartedOnce(boots)) << boots.output;
  ExpectFilesIntact();
  ExpectVolumeSound();
  vhtest::NtfsReference after(image());
  EXPECT_EQ(after.Runs(one, kData), oneRuns);
  EXPECT_EQ(Pieces(after.Runs(two, kData)), 1u);
}

// Reads of the volume cost time on the virtual clock here, so that Esc
// pressed at a moment of the run lands inside one of its stages; the stop is
// confirmed with Y.
TEST_F(RunOptions, EscDuringAStageStopsTheRunBetweenFiles) {
  MakeImage("32M", 4096, nullptr, false);
  RecordManifest();
  {
    std::ofstream ini(machine_.dir() / "machine.ini", std::ios::app);
    ini << "C:.access-time = 20000\n";
  }
  Schedule({"NTFS3=YES", "FILES=FULL"});

  Boots boots = Boot({"--keys", "1.5s:y,60s:esc,y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  const std::string& screen = boots.screens[0];
  const std::size_t asked = screen.find(Text(45));
  ASSERT_NE(asked, std::string::npos) << screen;
  const std::size_t header = screen.rfind("*** STAGE ", asked);
  ASSERT_NE(header, std::string::npos) << screen;
  EXPECT_EQ(screen.find("\rMoved ", header), std::string::npos) << "the stop came between two stages\n" << screen;
  EXPECT_TRUE(screen.ends_with(Text(36))) << screen;
  EXPECT_EQ(screen.find(Text(64)), std::string::npos) << "no summary after a stop";
  EXPECT_TRUE(RestartedOnce(boots)) << boots.summary;
  ExpectFilesIntact();
  ExpectVolumeSound();
}

}  // namespace
}  // namespace vhtest::e2e
