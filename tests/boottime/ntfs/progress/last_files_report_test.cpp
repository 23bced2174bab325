// The last-files report stage on real images: the files it counts, the
// first clusters and paths it lists, against what libntfs-3g reads.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ProgressDisplay.h"
#include "machine/process.h"
#include "progress_fixture.h"
#include "recipes.h"
#include "text/utf.h"

namespace vhtest::progress {
namespace {

using vhtest::ntfsrecords::ImageRecipe;
using vhtest::ntfsrecords::NtfsVolumeTest;

// Holds a file's lowest data or index cluster and its file record number.
struct Placed {
  std::int64_t lcn;
  std::int64_t record;
};

class LastFilesReport : public NtfsVolumeTest, public ::testing::WithParamInterface<ImageRecipe> {
 protected:
  // The progress state is reset both before and after each test, so a table or counter from one
  // image never reaches the next.
  LastFilesReport() { ResetProgressState(); }
  ~LastFilesReport() override { ResetProgressState(); }

  struct Expected {
    LONGLONG files = 0;
    std::vector<Placed> placed;  // every file that is not a directory and has clusters
  };

  // From libntfs-3g: the files the walk must count, and each one's lowest
  // cluster of its data and index allocations.
  Expected FromLibntfs3g() const {
    Expected expected;
    const std::vector<std::uint8_t> bitmap = truth().MftBitmap();
    // Record 0 is skipped. A record is read only when bit r % 8 of bitmap byte r / 8 is set.
    for (std::int64_t r = 1; r < VolData.TotalFileRecords; ++r) {
      if ((bitmap[static_cast<size_t>(r / 8)] & (1u << (r % 8))) == 0) continue;
      const std::vector<std::uint8_t> record = truth().Record(r);
      // A record needs at least 24 bytes and the "FILE" signature before its link count (bytes 18
      // and 19) and flags (bytes 22 and 23) are read, low byte first.
      if (record.size() < 24 || std::memcmp(record.data(), "FILE", 4) != 0) continue;
      const std::uint16_t links = static_cast<std::uint16_t>(record[18] | record[19] << 8);
      const std::uint16_t flags = static_cast<std::uint16_t>(record[22] | record[23] << 8);
      // A record is counted when flag 0x1 is set and it has at least one link. A record with flag
      // 0x2 is counted but never placed.
      if ((flags & 0x1) == 0 || links == 0) continue;
      ++expected.files;
      if ((flags & 0x2) != 0) continue;
      std::int64_t lowest = -1;
      for (const vhtest::ntfstruth::AttributeRecord& a : truth().attributeRecords(r)) {
        // Only non-resident 0x80 and 0xA0 attributes are searched. Runs with a negative LCN or
        // zero length are skipped, and a file with no cluster left is not placed.
        if (!a.nonResident || (a.type != 0x80 && a.type != 0xA0)) continue;
        for (const vhtest::NtfsRun& run : a.runs) {
          if (run.lcn >= 0 && run.length > 0 && (lowest < 0 || run.lcn < lowest)) lowest = run.lcn;
        }
      }
      if (lowest >= 0) expected.placed.push_back({lowest, r});
    }
    return expected;
  }

  // Keeps only the low 32 bits, printed as 8 hex digits. For example, 0x123456789 gives
  // "23456789".
  static std::string Hex8(std::int64_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value & 0xFFFFFFFF));
    return text;
  }
};

TEST_P(LastFilesReport, TheFilesWithTheHighestFirstClustersAreListedWithTheirPaths) {
  bLast50 = TRUE;  // the run's initialization makes the table
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  const Expected expected = FromLibntfs3g();
  const std::map<std::int64_t, std::u16string> paths = truth().paths();
  std::vector<Placed> last = expected.placed;
  std::sort(last.begin(), last.end(), [](const Placed& a, const Placed& b) { return a.lcn < b.lcn; });
  // After sorting by cluster, only the highest kLast50Entries files remain, the same cut the table
  // makes.
  if (last.size() > kLast50Entries) last.erase(last.begin(), last.end() - kLast50Entries);
  // Filled images must hold more placed files than the table has room for, and fresh images fewer.
  // This way both the cut and the uncut paths are tested.
  if (GetParam().filled) {
    ASSERT_GT(expected.placed.size(), kLast50Entries);
  } else {
    ASSERT_LT(expected.placed.size(), kLast50Entries);
  }

  std::string screen = "*** STAGE 4 *** Gathering File Placement Data\n";
  // One progress line is added per full hundred files counted, so fewer than 100 files give none.
  for (LONGLONG n = 100; n <= expected.files; n += 100)
    screen += "\rLocated " + std::to_string(n) + " files...            ";
  std::string report = "\n\nThe last files on the disk are:\n";
  for (const Placed& p : last) {
    ASSERT_EQ(paths.count(p.record), 1u) << p.record;
    report += "@LCN 0x" + Hex8(p.lcn) + ": C:" + vh::Utf16ToUtf8(paths.at(p.record)) + "\n";
  }
  report += "\n";

  // Only the stage heading and the report reach the log file. The "Located" progress lines appear
  // on the screen only.
  hLogFile = InitializeLogFile(u"A:\\report.log");
  ASSERT_NE(hLogFile, nullptr);
  bLogFile = TRUE;
  lLogLevel = 2;
  // The stage number goes from 3 to 4. The preset 12345 in llFilesOnDisk must be replaced by the
  // count of files found.
  LONG lStageNumber = 3;
  LONGLONG llFilesOnDisk = 12345;
  ::testing::internal::CaptureStdout();
  GatherLastFiles(&lStageNumber, &llFilesOnDisk, MftBitmap());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), screen + report);
  EXPECT_EQ(lStageNumber, 4);
  EXPECT_EQ(llFilesOnDisk, expected.files);
  EXPECT_EQ(LogFileText(vh::Process::Current().machine().dir() / "a" / "report.log"),
            LogForm("*** STAGE 4 *** Gathering File Placement Data\n" + report));
}

INSTANTIATE_TEST_SUITE_P(Images, LastFilesReport,
                         ::testing::Values(vhtest::ntfsrecords::kFreshImages[0], vhtest::ntfsrecords::kFreshImages[3],
                                           vhtest::ntfsrecords::kFilledImages[0],
                                           vhtest::ntfsrecords::kFilledImages[2]),
                         vhtest::ntfsrecords::RecipeName);

}  // namespace
}  // namespace vhtest::progress
