// The metadata stage on real images: the attribute definitions, the security
// descriptors and the upper-case table (and the files the $Extend cache
// holds) move into the attribute target area, each to the first run there
// that holds it, and every stream reads back.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "ntfs_truth.h"
#include "stage_fixture.h"
#include "temp_folder.h"

namespace vhtest::ntfsstages {
namespace {

constexpr std::uint32_t kData = 0x80;
constexpr std::uint32_t kIndexAllocation = 0xA0;
const std::int64_t kSet[] = {4, 9, 10};

struct SetFigures {
  int withData = 0;        // files whose data or index clusters the stage moves as the file
  int withAttributes = 0;  // files with other non-resident attributes
  std::int64_t clusters = 0;
  std::int64_t lowest = -1;
  std::set<std::int64_t> taken;  // every cluster of the set
};

SetFigures Figures(const std::string& image) {
  SetFigures figures;
  vhtest::ntfstruth::Volume volume(image);
  for (std::int64_t record : kSet) {
    bool data = false;
    bool attributes = false;
    for (const vhtest::ntfstruth::AttributeRecord& attribute : volume.attributeRecords(record)) {
      for (const vhtest::NtfsRun& run : attribute.runs) {
        if (run.lcn < 0) continue;
        (attribute.type == kData || attribute.type == kIndexAllocation ? data : attributes) = true;
        figures.clusters += run.length;
        for (std::int64_t c = run.lcn; c < run.lcn + run.length; ++c) figures.taken.insert(c);
      }
    }
    figures.withData += data ? 1 : 0;
    figures.withAttributes += attributes ? 1 : 0;
  }
  figures.lowest = figures.taken.empty() ? -1 : *figures.taken.begin();
  return figures;
}

std::string Closing(int files, int attributes) {
  return ClosingLine("\rMoved " + std::to_string(files) + " files during metadata zudozezentation") + "\n" +
         ClosingLine("\rMoved " + std::to_string(attributes) + " attributes during metadata zudozezentation") + "\n\n";
}

const std::string kHeader = "*** STAGE 4 *** Minimizing Metadata Fragmentation\n";

struct Geometry {
  const char* name;
  int megabytes;
  int clusterBytes;
  bool filled;
};

class MetadataStage : public StageTest, public ::testing::WithParamInterface<Geometry> {
 protected:
  MetadataStage() : StageTest(static_cast<std::uint64_t>(GetParam().megabytes) << 20) {}
  void Make() {
    if (GetParam().filled) {
      MakeImage({"--cluster", std::to_string(GetParam().clusterBytes)});
    } else {
      MakeEmptyImage(GetParam().clusterBytes);
    }
  }
  // The first cluster of the last free area that holds the set twice over.
  std::int64_t ZoneStart(std::int64_t clusters) const {
    const std::vector<std::uint8_t> bitmap = vhtest::NtfsReference(image()).ClusterBitmap();
    const std::int64_t total = vhtest::NtfsReference(image()).Facts().totalClusters;
    std::int64_t run = 0;
    for (std::int64_t lcn = total - 1; lcn > 0; --lcn) {
      run = (bitmap[static_cast<std::size_t>(lcn >> 3)] >> (lcn & 7)) & 1 ? 0 : run + 1;
      if (run == 2 * clusters) return lcn;
    }
    return -1;
  }
};

TEST_P(MetadataStage, TheSetMovesIntoTheAttributeArea) {
  Make();
  Record();
  const SetFigures before = Figures(image());
  const std::int64_t zone = ZoneStart(before.clusters);
  ASSERT_GT(zone, before.lowest);

  const vhtest::ProgramResult run = Probe({"metadata", std::to_string(zone), "--log", "4"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(Consistent());
  const SetFigures after = Figures(image());
  // First fit from the area's start, in a free area: the set fills it from its start without a gap.
  ASSERT_EQ(after.clusters, before.clusters);
  EXPECT_EQ(after.lowest, zone);
  EXPECT_EQ(*after.taken.rbegin(), zone + after.clusters - 1);
  EXPECT_EQ(run.out.rfind(kHeader, 0), 0u) << run.out;
  EXPECT_NE(run.out.find(Closing(before.withData, before.withAttributes) + "zone 2 honoured=1\n"), std::string::npos)
      << run.out;
  // The listing names the file and where it goes, as libntfs-3g then finds it.
  const std::vector<vhtest::NtfsRun> upcase = vhtest::NtfsReference(image()).Runs(10, kData);
  ASSERT_EQ(upcase.size(), 1u);
  char found[80];
  std::snprintf(found, sizeof found, "Found space at Lcn=0x%08llx for %lld Clusters\n",
                static_cast<long long>(upcase[0].lcn), static_cast<long long>(upcase[0].length));
  EXPECT_NE(run.out.find("Name=C:\\$UpCase, Size = " + std::to_string(upcase[0].length) + " Clusters, #Extents=1"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(found), std::string::npos) << run.out;
}

// Without data moves only attributes move: the data stays where it was.
TEST_P(MetadataStage, NoFileMovesLeaveTheDataInPlace) {
  Make();
  Record();
  const SetFigures before = Figures(image());
  const std::vector<vhtest::NtfsRun> upcase = vhtest::NtfsReference(image()).Runs(10, kData);
  const vhtest::ProgramResult run = Probe({"metadata", std::to_string(ZoneStart(before.clusters)), "nofiles"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(Consistent());
  EXPECT_EQ(vhtest::NtfsReference(image()).Runs(10, kData), upcase);
  if (before.withAttributes == 0) {
    EXPECT_TRUE(Unchanged());
  }
  EXPECT_NE(run.out.find(Closing(0, before.withAttributes)), std::string::npos) << run.out;
}

// Run again, the stage finds the set in one piece where it put it, or ahead
// of the first room from the area's start, and moves nothing: a moved file
// would leave a hole that the file passes fill on every run.
TEST_P(MetadataStage, ASecondRunLeavesThePlacedSetAlone) {
  Make();
  Record();
  const std::int64_t zones[] = {ZoneStart(Figures(image()).clusters), 0};
  for (std::int64_t zone : zones) {
    SCOPED_TRACE("zone 2 at " + std::to_string(zone));
    const vhtest::ProgramResult first = Probe({"metadata", std::to_string(zone)});
    ASSERT_EQ(first.exitStatus, 0) << first.out;
    const std::string placed = vhtest::ReadFileBytes(image());
    const vhtest::ProgramResult second = Probe({"metadata", std::to_string(zone)});
    ASSERT_EQ(second.exitStatus, 0) << second.out;
    EXPECT_NE(second.out.find(Closing(0, 0)), std::string::npos) << second.out;
    EXPECT_TRUE(vhtest::ReadFileBytes(image()) == placed) << "the second run wrote to the volume";
    EXPECT_TRUE(Consistent());
  }
}

INSTANTIATE_TEST_SUITE_P(Images, MetadataStage,
                         ::testing::Values(Geometry{"Fresh512B", 16, 512, false},
                                           Geometry{"Filled1KiB", 16, 1024, true},
                                           Geometry{"Fresh4KiB", 24, 4096, false}),
                         [](const ::testing::TestParamInfo<Geometry>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vhtest::ntfsstages
