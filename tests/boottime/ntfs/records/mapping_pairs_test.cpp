// Mapping pairs, the attribute walk and the fragment test on hand-made
// attribute records.
#include <string>
#include <vector>

#include "ReadExtents.h"
#include "ntfs_volume_fixture.h"
#include "record_builder.h"
#include "runtime_fixture.h"

namespace vhtest::ntfsrecords {
namespace {

using Pairs = std::vector<std::uint8_t>;
using Runs = std::vector<vhtest::NtfsRun>;

class MappingPairs : public vhtest::RuntimeTest {
 protected:
  // Clusters are 4096 bytes, so the byte limits below are cluster counts times 4096. The record
  // size matches what RecordBuilder produces.
  MappingPairs() {
    ResetRecordLayer();
    VolData.BytesPerSector = 512;
    VolData.BytesPerCluster = 4096;
    VolData.BytesPerFRS = RecordBuilder::kBytes;
  }
  ~MappingPairs() override { ResetRecordLayer(); }

  // The runs as AddToExtentList decodes them without a limit.
  static Runs Decoded(const ATTRIBUTE_RECORD_HEADER* a, LONGLONG* pFragments) {
    // 64 entries hold more runs than any case below decodes.
    std::vector<EXTENT_LIST> list(64);
    // The counters start at 0 on each call. In the cases below, a first run at cluster 0 counts no
    // fragment, while a first run elsewhere counts one.
    LONGLONG next = 0, lastEnd = 0, decoded = 0;
    *pFragments = 0;
    AddToExtentList(a, list.data(), &next, &lastEnd, &decoded, kNoByteLimit, pFragments);
    Runs runs;
    for (LONGLONG i = 0; i < next; ++i) runs.push_back({list[i].StartingLcn, list[i].ClusterCount});
    return runs;
  }
};

TEST_F(MappingPairs, RunsDecodeWithSignedLengthsAndDifferences) {
  struct Case {
    const char* title;
    Pairs pairs;
    Runs runs;
    LONGLONG fragments;
    LONGLONG clusters;
  };
  // Each header byte gives the size of the length field in its low nibble and of the signed LCN
  // difference in its high nibble. For example, 0x21 0x18 0x34 0x56 is a length of 0x18 at 0x5634.
  // 0x11 0x10 0xF0 then adds -16 to that, giving 0x5624. A header such as 0x01, with no difference
  // field, is a hole. The 0x48 header asks for 12 bytes where only 2 remain, so decoding stops
  // after one run. A difference of 0xFF from 0 gives LCN -1, which is reported as kLcnBeforeVolume
  // rather than as a hole.
  const Case cases[] = {
      {"one run", {0x21, 0x18, 0x34, 0x56, 0x00}, {{0x5634, 0x18}}, 1, 0x18},
      {"a run 16 clusters lower",
       {0x21, 0x18, 0x34, 0x56, 0x11, 0x10, 0xF0, 0x00},
       {{0x5634, 0x18}, {0x5624, 0x10}},
       2,
       0x28},
      {"holes between touching runs",
       {0x11, 0x04, 0x20, 0x01, 0x0C, 0x11, 0x04, 0x04, 0x01, 0x0C, 0x00},
       {{0x20, 4}, {-1, 12}, {0x24, 4}, {-1, 12}},
       1,
       8},
      {"a hole does not move the base",
       {0x11, 0x02, 0x40, 0x01, 0x06, 0x11, 0x02, 0x10, 0x00},
       {{0x40, 2}, {-1, 6}, {0x50, 2}},
       2,
       4},
      {"a negative length", {0x11, 0xF0, 0x10, 0x00}, {{0x10, -16}}, 1, -16},
      {"a run beyond the attribute's end", {0x11, 0x02, 0x40, 0x48, 0x01, 0x02}, {{0x40, 2}}, 1, 2},
      {"a first run at cluster 0", {0x11, 0x02, 0x00, 0x00}, {{0, 2}}, 0, 2},
      {"a real run before cluster 0 is no hole", {0x11, 0x02, 0xFF, 0x00}, {{kLcnBeforeVolume, 2}}, 1, 2},
  };
  for (const Case& c : cases) {
    RecordBuilder record;
    const ATTRIBUTE_RECORD_HEADER* a = record.At(record.Nonresident(kAttrData, c.pairs, 1 << 20));
    LONGLONG counted = 0, clusters = 0;
    // The returned count includes holes, but the cluster total does not: "holes between touching
    // runs" counts 4 runs and 8 clusters.
    EXPECT_EQ(GetExtentCount(a, &counted, kNoByteLimit, &clusters), static_cast<LONGLONG>(c.runs.size())) << c.title;
    EXPECT_EQ(clusters, c.clusters) << c.title;
    LONGLONG fragments = 0;
    EXPECT_EQ(Decoded(a, &fragments), c.runs) << c.title;
    EXPECT_EQ(fragments, c.fragments) << c.title;
  }
}

// A run is used only when it has clusters and, unless it is a hole, lies
// wholly inside the volume.
TEST_F(MappingPairs, RunsAreTestedAgainstTheVolume) {
  // With 1000 clusters, a run inside the volume ends at cluster 1000 at most: 990 + 10 is inside,
  // 991 + 10 is not. A start at INT64_MAX must be rejected even though adding 1 to it overflows.
  VolData.TotalClusters = 1000;
  struct Case {
    const char* title;
    EXTENT_LIST run;
    bool inside;
  };
  const Case cases[] = {
      {"the first clusters", {0, 10, 0, 0, 0, 0}, true},
      {"up to the last cluster", {990, 10, 0, 0, 0, 0}, true},
      {"a hole of any length", {-1, 5000, 0, 0, 0, 0}, true},
      {"one cluster past the end", {991, 10, 0, 0, 0, 0}, false},
      {"far past the end", {LONGLONG{1} << 40, 1, 0, 0, 0, 0}, false},
      {"at the largest cluster number", {INT64_MAX, 1, 0, 0, 0, 0}, false},
      {"before cluster 0", {kLcnBeforeVolume, 1, 0, 0, 0, 0}, false},
      {"without clusters", {10, 0, 0, 0, 0, 0}, false},
      {"a negative length", {10, -4, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    // The first run is always valid, so the result depends only on the case's run.
    const EXTENT_LIST list[] = {{0, 1, 0, 0, 0, 0}, c.run};
    EXPECT_EQ(RunsInsideVolume(list, 2) != 0, c.inside) << c.title;
  }
}

// The VCN range of a record comes from the disk and may be anything: a
// range that does not fit a number is no match for any runs.
TEST_F(MappingPairs, AVcnRangeThatOverflowsMatchesNoRuns) {
  struct Case {
    const char* title;
    LONGLONG lowest;
    LONGLONG highest;
    bool matches;
  };
  // The runs cover VCNs 0 to 1. A range from 0 to INT64_MAX holds INT64_MAX + 1 clusters, and one
  // from 1 to INT64_MIN gives a difference of INT64_MIN - 1. Neither can be represented, and both
  // must give no match.
  const Case cases[] = {
      {"the runs' range", 0, 1, true},
      {"the highest VCN at its largest", 0, INT64_MAX, false},
      {"from the smallest to the largest", INT64_MIN, INT64_MAX, false},
      {"below the smallest", 1, INT64_MIN, false},
  };
  for (const Case& c : cases) {
    RecordBuilder record;
    ATTRIBUTE_RECORD_HEADER* a = record.At(record.Nonresident(kAttrData, {0x11, 0x02, 0x40, 0x00}, 2 * 4096));
    a->Form.Nonresident.LowestVcn = c.lowest;
    a->Form.Nonresident.HighestVcn = c.highest;
    const EXTENT_LIST list[] = {{0x40, 2, 0, 0x40, kAttrData, 0}};
    EXPECT_EQ(MappingPairsMatchList(a, list, 0, 0) != 0, c.matches) << c.title;
  }
}

TEST_F(MappingPairs, ByteLimitsStopTheCountingAndTheDecoding) {
  RecordBuilder record;
  // 2 clusters, a hole of 6, 2 clusters, 3 clusters.
  const ATTRIBUTE_RECORD_HEADER* a = record.At(record.Nonresident(
      kAttrData, {0x11, 0x02, 0x40, 0x01, 0x06, 0x11, 0x02, 0x10, 0x11, 0x03, 0x10, 0x00}, 13 * 4096));
  // Counting weighs only real runs: after 4 clusters it has counted three runs.
  LONGLONG counted = 0, clusters = 0;
  // The runs are 2 at 0x40, a hole of 6, 2 at 0x50 and 3 at 0x60. The limit of 4 clusters is
  // reached after the run at 0x50, the third run counted with the hole included.
  EXPECT_EQ(GetExtentCount(a, &counted, 4 * 4096, &clusters), 3);
  EXPECT_EQ(clusters, 4);
  // Decoding weighs holes too: 8 clusters are reached after the hole.
  std::vector<EXTENT_LIST> list(8);
  LONGLONG next = 0, lastEnd = 0, decoded = 0, fragments = 0;
  AddToExtentList(a, list.data(), &next, &lastEnd, &decoded, 8 * 4096, &fragments);
  // 2 clusters plus the 6-cluster hole reach the 8-cluster limit, so two entries are decoded.
  EXPECT_EQ(next, 2);
  EXPECT_EQ(decoded, 8 * 4096);
  // A second attribute record continues the same list and fragment count.
  AddToExtentList(a, list.data(), &next, &lastEnd, &decoded, kNoByteLimit, &fragments);
  EXPECT_EQ(next, 6);
  EXPECT_EQ(list[2].StartingLcn, 0x40);
  // The same record is decoded again after the first two entries, giving 6 entries in all. The
  // fragments are 0x40, then 0x40 again after an end of 0x42, then 0x50, then 0x60, which does not
  // follow 0x52: four in total.
  EXPECT_EQ(fragments, 4);
}

TEST_F(MappingPairs, FragmentsSkipHolesAndTheLowestClusterIsFound) {
  struct Case {
    const char* title;
    std::vector<EXTENT_LIST> list;
    bool fragmented;
    LONGLONG fragments;
    LONGLONG lowest;
  };
  // Holes are skipped, so 100+10 touches 110. With only holes, the lowest LCN is -1; with no runs
  // at all, it is 0. Both of these count as one fragment.
  const Case cases[] = {
      {"touching runs around a hole",
       {{100, 10, 0, 0, 0, 0}, {-1, 4, 0, 0, 0, 0}, {110, 5, 0, 0, 0, 0}},
       false,
       1,
       100},
      {"a run lower down", {{300, 10, 0, 0, 0, 0}, {100, 5, 0, 0, 0, 0}, {105, 5, 0, 0, 0, 0}}, true, 2, 100},
      {"a single hole", {{-1, 4, 0, 0, 0, 0}}, false, 1, -1},
      {"nothing but holes", {{-1, 4, 0, 0, 0, 0}, {-1, 4, 0, 0, 0, 0}}, false, 1, -1},
      {"no runs", {}, false, 1, 0},
  };
  for (const Case& c : cases) {
    // fragmented and lowest start with values the expectations never take, so each one must be
    // written by CheckFragged.
    BOOL fragmented = TRUE;
    LONGLONG fragments = 0, lowest = 12345;
    ASSERT_TRUE(CheckFragged(c.list.data(), &fragmented, static_cast<LONGLONG>(c.list.size()), &fragments, &lowest));
    EXPECT_EQ(fragmented != 0, c.fragmented) << c.title;
    EXPECT_EQ(fragments, c.fragments) << c.title;
    EXPECT_EQ(lowest, c.lowest) << c.title;
  }
}

TEST_F(MappingPairs, TheWalkStopsAtADamagedAttribute) {
  struct Case {
    const char* title;
    ULONG recordLength;
  };
  // A record length of 0, one that is not a multiple of 8, or one reaching past the record ends
  // the walk. Attributes before the damaged one are still found; the damaged one and those after
  // it are not.
  const Case cases[] = {{"length 0", 0}, {"length not a multiple of 8", 28}, {"beyond the record", 2048}};
  for (const Case& c : cases) {
    RecordBuilder record;
    record.Resident(kAttrStandardInformation, std::vector<std::uint8_t>(48, 0));
    record.Damaged(kAttrFileName, c.recordLength);
    record.Resident(kAttrData, {1, 2, 3});
    PATTRIBUTE_RECORD_HEADER a = nullptr;
    ULONG index = 0;
    EXPECT_TRUE(FindAttribute(kAttrStandardInformation, record.data(), &a, RecordBuilder::kBytes, &index)) << c.title;
    EXPECT_FALSE(FindAttribute(kAttrFileName, record.data(), &a, RecordBuilder::kBytes, &index)) << c.title;
    EXPECT_FALSE(FindAttribute(kAttrData, record.data(), &a, RecordBuilder::kBytes, &index)) << c.title;
  }
}

// index counts attributes from 0, so the first $DATA is attribute 1 and the second is attribute 3.
// A failed search leaves the pointer on the last match.
TEST_F(MappingPairs, TheNextAttributeOfATypeFollowsTheGivenOne) {
  RecordBuilder record;
  record.Resident(kAttrStandardInformation, std::vector<std::uint8_t>(48, 0));
  const size_t first = record.Resident(kAttrData, {1});
  record.Resident(kAttrIndexRoot, {2});
  const size_t second = record.Resident(kAttrData, {3});
  PATTRIBUTE_RECORD_HEADER a = nullptr;
  ULONG index = 0;
  ASSERT_TRUE(FindAttribute(kAttrData, record.data(), &a, RecordBuilder::kBytes, &index));
  EXPECT_EQ(a, record.At(first));
  EXPECT_EQ(index, 1u);
  ASSERT_TRUE(FindNextAttribute(kAttrData, record.data(), &a, RecordBuilder::kBytes, &index));
  EXPECT_EQ(a, record.At(second));
  EXPECT_EQ(index, 3u);
  EXPECT_FALSE(FindNextAttribute(kAttrData, record.data(), &a, RecordBuilder::kBytes, &index));
  EXPECT_EQ(a, record.At(second));
}

TEST_F(MappingPairs, TheAttributeDumpShowsFormAndMappingPairs) {
  OpenLog();
  // Level 9 is set so that ExtractAttribute writes its dump to the log.
  lLogLevel = 9;
  RecordBuilder record;
  record.Resident(kAttrStandardInformation, std::vector<std::uint8_t>(48, 0), 0);
  // 0x18000 is the 0x18 clusters of the run, times 4096, and it appears as AllocatedLength in the
  // dump.
  record.Nonresident(kAttrData, {0x21, 0x18, 0x34, 0x56, 0x00}, 0x18000, 1);
  Pairs many;
  for (int i = 0; i < 200; ++i) many.insert(many.end(), {0x11, 0x01, 0x02});
  many.push_back(0);
  // 200 runs of 3 bytes each make a long mapping-pairs text. AllocatedLength is 200 × 4096 =
  // 0xC8000.
  record.Nonresident(kAttrBitmap, many, 200 * 4096, 2);
  const ATTRIBUTE_RECORD_HEADER* first = record.At(0x38);
  for (ULONG instance = 0; instance < 3; ++instance) {
    ASSERT_TRUE(ExtractAttribute(first, 77, instance, u"Attribute Data - "));
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("Attribute Data - $STANDARD_INFORMATION(0x10) Resident Form \r\n"), std::string::npos);
  EXPECT_NE(log.find("Attribute Data - $DATA  (0x80) Non-Resident Form \r\n"
                     "     AllocatedLength = 0x00018000 bytes Mappingpairs = 21 18 34 56\r\n"),
            std::string::npos);
  const size_t cut = log.find("...\r\n");
  ASSERT_NE(cut, std::string::npos);
  // The bitmap's mapping-pairs line must appear before the "..." cut: the last match before the
  // cut is also the first match in the log.
  EXPECT_EQ(log.rfind("     AllocatedLength = 0x000c8000 bytes Mappingpairs = 11 01 02 11", cut),
            log.find("     AllocatedLength = 0x000c8000 bytes Mappingpairs = 11 01 02 11"));
  // The resident attribute adds no extents. The data run is tagged with record 77 and instance 1,
  // and the bitmap's 200 runs go to the attribute list, tagged with their type.
  EXPECT_EQ(VolData.NumberOfExtents, 1);
  EXPECT_EQ(VolData.pExtentList[0].Frn, 77);
  EXPECT_EQ(VolData.pExtentList[0].Instance, 1u);
  EXPECT_EQ(VolData.NumberAttribExtents, 200);
  EXPECT_EQ(VolData.pAttribExtentList[199].TypeCode, kAttrBitmap);
}

}  // namespace
}  // namespace vhtest::ntfsrecords
