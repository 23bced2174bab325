// Damaged runs, made after the run was scheduled, on every option set that
// reaches them: a file whose runs leave the volume, cover clusters the volume
// bitmap marks free or cover another file's stays where it is, its record
// named at log level 4, nothing is placed on what it maps, and the other
// files are worked on as ever. The run ends as a whole run ends, and every
// stream that read before it reads the same after. A NOMOVE run on a
// damaged volume, every stage asked for, writes nothing but the marker's
// deletion. The sanitizer build, where every boot costs several times more,
// runs a sample of the damages: one of each kind of check they reach.
#include "crash_walk.h"
#include "earlyntfs_boot.h"
#include "ntfs_reference.h"
#include "record_damage.h"

namespace vhtest::e2e {
namespace {

constexpr std::uint32_t kData = 0x80;
constexpr std::int64_t kHighestVcn = 0x18;
constexpr const char* kDamaged = "/fragmented/file-2.bin";
constexpr const char* kNeighbour = "/fragmented/file-4.bin";
constexpr const char* kWhole = "/whole.bin";

// The first clusters from lcn on that the volume bitmap marks free, count of them in a row.
std::int64_t FreeClustersFrom(const std::string& image, std::int64_t lcn, std::int64_t count) {
  const vhtest::NtfsReference volume(image);
  const std::vector<std::uint8_t> bits = volume.ClusterBitmap();
  const std::int64_t total = volume.Facts().totalClusters;
  for (std::int64_t run = 0; lcn < total; ++lcn) {
    run = (bits[static_cast<std::size_t>(lcn / 8)] >> (lcn % 8) & 1) != 0 ? 0 : run + 1;
    if (run == count) return lcn - count + 1;
  }
  throw std::runtime_error("no free clusters for the damage");
}

std::int64_t FirstRunLength(const std::string& image, const char* path) {
  const vhtest::NtfsReference volume(image);
  return volume.Runs(volume.RecordOf(path), kData).front().length;
}

// A fragmented file's first run moved onto free clusters from lcn on, its bytes with it.
const char* RunOntoFreeClustersFrom(const std::string& image, std::int64_t lcn) {
  vhtest::RemapNtfsRun(image, kDamaged, 0, FreeClustersFrom(image, lcn, FirstRunLength(image, kDamaged)), true);
  return kDamaged;
}

// The one run of a file in one piece, so that its first cluster lies far past the volume's end.
const char* RunPastTheEnd(const std::string& image) {
  vhtest::AppendNtfsFile(image, kWhole, std::string(4096, 'w'));
  vhtest::RemapNtfsRun(image, kWhole, 0, std::int64_t{1} << 40, false);
  return kWhole;
}

const char* HighestVcnOverflowing(const std::string& image) {
  SetNonresidentField(image, vhtest::NtfsReference(image).RecordOf(kDamaged), kData, kHighestVcn, INT64_MAX);
  return kDamaged;
}

// Where the free-space passes put the first file they move.
const char* RunOntoTheFirstFreeClusters(const std::string& image) { return RunOntoFreeClustersFrom(image, 0); }

// Where the MFT stage puts the MFT's second extent: right behind its first.
const char* RunOntoTheClustersBehindTheMft(const std::string& image) {
  const std::vector<vhtest::NtfsRun> mft = vhtest::NtfsReference(image).Runs(0, kData);
  return RunOntoFreeClustersFrom(image, mft.front().lcn + mft.front().length);
}

// Where DIRS=MFTZ gathers the directories: the MFT zone.
const char* RunIntoTheMftZone(const std::string& image) {
  return RunOntoFreeClustersFrom(image, vhtest::NtfsReference(image).Facts().mftZoneStart);
}

// A fragmented file's first run onto the first clusters of another file, which keeps them.
const char* RunOntoAnotherFilesClusters(const std::string& image) {
  const vhtest::NtfsReference volume(image);
  const std::int64_t lcn = volume.Runs(volume.RecordOf(kNeighbour), kData).front().lcn;
  vhtest::RemapNtfsRun(image, kDamaged, 0, lcn, false);
  return kDamaged;
}

struct DamagedRun {
  const char* name;
  const char* (*damage)(const std::string& image);  // the path of the damaged file
  std::vector<std::string> words;
  bool named = true;        // the record is named as damaged; a VCN range is the move engine's to check
  bool sampled = true;      // run in the sanitizer build too
  bool freeMarked = false;  // the first run covers clusters the volume bitmap marks free
};

void PrintTo(const DamagedRun& damaged, std::ostream* out) { *out << damaged.name; }

const DamagedRun kDamagedRuns[] = {
    {"PastTheEndWithTheFilePasses", RunPastTheEnd, {"FILES=FULL", "DIRS=NONE"}},
    {"PastTheEndWithEveryStage", RunPastTheEnd, {"FILES=FULL", "MFT=MIN", "DIRS=MFTM"}, true, false},
    {"HighestVcnOverflowingWithTheFilePasses", HighestVcnOverflowing, {"FILES=FULL", "DIRS=NONE"}, false},
    {"OverFreeClustersWithTheFilePasses", RunOntoTheFirstFreeClusters, {"FILES=FULL", "DIRS=NONE"}, true, false, true},
    {"OverFreeClustersWithTheMftStage", RunOntoTheClustersBehindTheMft, {"MFT=MIN", "DIRS=NONE"}, true, true, true},
    {"OverFreeClustersWithTheDirectoryArea", RunIntoTheMftZone, {"DIRS=MFTZ"}, true, false, true},
    {"OverAnotherFilesClustersWithEveryStage", RunOntoAnotherFilesClusters, {"FILES=FULL", "MFT=MIN", "DIRS=MFTZ"}},
};

std::vector<DamagedRun> DamagedRunsOfThisBuild() {
  std::vector<DamagedRun> runs;
  for (const DamagedRun& run : kDamagedRuns) {
    if (run.sampled || !kSanitizerBuild) runs.push_back(run);
  }
  return runs;
}

class DamagedRunOnTheVolume : public EarlyNtfsBoot, public ::testing::WithParamInterface<DamagedRun> {
 protected:
  void SetUp() override { CopySharedImage("16M", 1024, "mft-fragmented,fragmented,deep"); }
};

TEST_P(DamagedRunOnTheVolume, StaysWhereItIsAndSparesWhatItMaps) {
  std::vector<std::string> words{"NTFS3=YES", "LEV=4"};
  words.insert(words.end(), GetParam().words.begin(), GetParam().words.end());
  Schedule(words);
  const char* damaged = GetParam().damage(image());
  std::int64_t record = 0;
  std::vector<std::uint8_t> damagedRecord;
  {
    const vhtest::NtfsReference volume(image());
    record = volume.RecordOf(damaged);
    damagedRecord = volume.Record(record);
  }
  RecordReadableStreams();

  Boots boots = Boot({"--keys", "1.5s:y"});

  EXPECT_TRUE(RestartedOnce(boots)) << boots.output;
  ASSERT_FALSE(boots.screens.empty()) << boots.output;
  const std::string& screen = boots.screens[0];
  EXPECT_NE(screen.find(Text(64)), std::string::npos) << "the run ended before its end\n" << screen;
  const std::string named = "File record " + std::to_string(record) + " maps clusters that are not its own";
  EXPECT_EQ(screen.find(named) != std::string::npos, GetParam().named) << screen;
  ExpectReadableStreamsIntact();
  const vhtest::NtfsReference volume(image());
  EXPECT_EQ(volume.Record(record), damagedRecord) << "the damaged file was moved";
  if (!GetParam().freeMarked) return;
  // The volume keeps its bits for the clusters the damaged run covers, however often the bitmap was written.
  const std::vector<std::uint8_t> bits = volume.ClusterBitmap();
  const vhtest::NtfsRun run = volume.Runs(record, kData).front();
  for (std::int64_t lcn = run.lcn; lcn < run.lcn + run.length; ++lcn) {
    EXPECT_EQ(bits[static_cast<std::size_t>(lcn / 8)] >> (lcn % 8) & 1, 0) << "cluster " << lcn << " marked in use";
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedRunOnTheVolume, ::testing::ValuesIn(DamagedRunsOfThisBuild()), CaseName());

// The operator's dry run with every stage asked for: the MFT in two extents
// stays so, and no file moves, the damaged one least of all.
using DryRun = EarlyNtfsBoot;

TEST_F(DryRun, WritesNothingButTheMarkersDeletion) {
  CopySharedImage("16M", 1024, "mft-fragmented,fragmented,deep");
  Schedule({"NTFS3=YES", "NOMOVE", "FILES=FULL", "MFT=MIN", "DIRS=MFTZ"});
  RunOntoTheFirstFreeClusters(image());
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  EXPECT_EQ(boots.summary, kRestartedOnce) << boots.output;
  ExpectOnlyMarkerDeleted();
}

// A file cross-linked with the MFT's mirror: every move writes the mirror,
// so the run is refused before its first write, with one line on the screen.
using DamagedSystemFile = EarlyNtfsBoot;

TEST_F(DamagedSystemFile, RefusesTheRunBeforeAnyWrite) {
  CopySharedImage("16M", 1024, "mft-fragmented,fragmented,deep");
  Schedule({"NTFS3=YES", "FILES=FULL", "MFT=MIN", "DIRS=MFTZ"});
  constexpr std::int64_t kMirrorRecord = 1;
  vhtest::RemapNtfsRun(image(), kDamaged, 0, vhtest::NtfsReference(image()).Runs(kMirrorRecord, kData).front().lcn,
                       false);
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  EXPECT_EQ(boots.summary, kRestartedOnce) << boots.output;
  ASSERT_FALSE(boots.screens.empty()) << boots.output;
  EXPECT_NE(boots.screens[0].find("Drive C: needs a check by the system's disk checker first; nothing was changed.\n"),
            std::string::npos)
      << boots.screens[0];
  ExpectOnlyMarkerDeleted();
}

}  // namespace
}  // namespace vhtest::e2e
