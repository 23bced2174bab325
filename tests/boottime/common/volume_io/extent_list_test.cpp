// The current file's extent list: merging, fragments and starting cluster.
#include "runtime_fixture.h"
// After the fixture: the standard headers come before the runtime's string routines.
#include "FsSubs.h"
#include "extent_records.h"

namespace {

// UseExtents builds the records and points VolData at them. Extents reads back the first
// NumberOfExtents records after CollapseExtentList has rewritten them in place.
class ExtentList : public vhtest::RuntimeTest {
 protected:
  void UseExtents(const std::vector<Span>& extents) {
    records_ = ExtentRecords(extents);
    records_.push_back(EXTENT_LIST{});  // never read: the list ends at NumberOfExtents
    // The pointer is set again on every call, because assigning records_ can move its storage.
    VolData.pExtentList = records_.data();
    VolData.NumberOfExtents = static_cast<LONGLONG>(extents.size());
  }
  std::vector<Span> Extents() const {
    std::vector<Span> extents;
    for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
      extents.push_back({records_[static_cast<std::size_t>(i)].StartingLcn,
                         records_[static_cast<std::size_t>(i)].ClusterCount});
    }
    return extents;
  }
  std::vector<EXTENT_LIST> records_;
};

TEST_F(ExtentList, CollapseMergesTouchingNeighboursAndCountsFragments) {
  struct Case {
    const char* title;
    std::vector<Span> before, after;
    LONGLONG fragments;
    LONGLONG startingLcn;
  };
  // A start of -1 marks a hole. Runs merge when one's start plus its count equals the next start,
  // as in 100 + 10 = 110. Holes do not add fragments, so a hole between touching runs still counts
  // as one. The starting cluster is the lowest start that is not a hole, and 0 when there is none.
  const Case cases[] = {
      {"touching runs merge", {{100, 10}, {110, 5}, {200, 1}}, {{100, 15}, {200, 1}}, 2, 100},
      {"a chain of touching runs becomes one", {{100, 10}, {110, 5}, {115, 5}}, {{100, 20}}, 1, 100},
      {"a hole between touching runs", {{100, 10}, {-1, 4}, {110, 5}}, {{100, 10}, {-1, 4}, {110, 5}}, 1, 100},
      {"a hole never merges with the run after it", {{-1, 4}, {3, 5}}, {{-1, 4}, {3, 5}}, 1, 3},
      {"a run placed before the previous one", {{200, 10}, {100, 10}}, {{200, 10}, {100, 10}}, 2, 100},
      {"only holes", {{-1, 8}}, {{-1, 8}}, 1, 0},
  };
  for (const Case& c : cases) {
    UseExtents(c.before);
    ASSERT_TRUE(CollapseExtentList()) << c.title;
    EXPECT_EQ(Extents(), c.after) << c.title;
    EXPECT_EQ(VolData.NumberOfFragments, c.fragments) << c.title;
    // bFragmented must be TRUE exactly when there are two or more fragments.
    EXPECT_EQ(VolData.bFragmented, c.fragments >= 2 ? TRUE : FALSE) << c.title;
    EXPECT_EQ(VolData.StartingLcn, c.startingLcn) << c.title;
  }
}

// After the merge, entry 1 takes entry 2's run {200, 1}. It keeps its own Frn of 11 and its
// TypeCode of 0, not entry 2's values of 12 and 0xA0.
TEST_F(ExtentList, CollapseRewritesOnlyTheRunFieldsOfTheEntriesItMoves) {
  UseExtents({{100, 10}, {110, 5}, {200, 1}});
  records_[1].Frn = 11;
  records_[2].Frn = 12;
  records_[2].TypeCode = 0xA0;
  ASSERT_TRUE(CollapseExtentList());
  EXPECT_EQ(records_[1].StartingLcn, 200);
  EXPECT_EQ(records_[1].Frn, 11);
  EXPECT_EQ(records_[1].TypeCode, 0u);
}

// With no extents the call still returns TRUE, and NumberOfFragments and StartingLcn keep their
// preset values.
TEST_F(ExtentList, AnEmptyListIsLeftAsItIs) {
  UseExtents({});
  VolData.NumberOfFragments = 7;
  VolData.StartingLcn = 9;
  EXPECT_TRUE(CollapseExtentList());
  EXPECT_EQ(VolData.NumberOfFragments, 7);
  EXPECT_EQ(VolData.StartingLcn, 9);
}

TEST_F(ExtentList, TheStartingClusterAvoidsTheMftZone) {
  struct Case {
    const char* title;
    std::vector<Span> extents;
    LONGLONG fragments;
    LONGLONG expected;
  };
  // The zone runs from 4000 up to 6000, and 6000 itself counts as outside it. The lowest start
  // outside the zone wins. If every extent is in the zone, the first extent's start is used. With
  // one fragment the first extent's start is used wherever it lies. Holes are passed over, and a
  // list of holes only gives 0.
  const Case cases[] = {
      {"first extent in the zone, a later one outside", {{5000, 10}, {9000, 10}}, 2, 9000},
      {"a single extent in the zone", {{5000, 10}}, 1, 5000},
      {"a lower extent inside the zone is passed over", {{9000, 10}, {5000, 10}}, 2, 9000},
      {"the lowest extent outside the zone", {{9000, 10}, {7000, 10}, {100, 5}}, 3, 100},
      {"every extent in the zone", {{5000, 10}, {5500, 10}}, 2, 5000},
      {"the zone's end is outside it", {{6000, 10}, {7000, 5}}, 2, 6000},
      {"holes are passed over", {{-1, 5}, {300, 5}, {200, 5}}, 2, 200},
      {"one fragment: the first extent", {{9000, 10}, {100, 5}}, 1, 9000},
      {"no clusters at all", {{-1, 5}}, 1, 0},
  };
  VolData.MftZoneStart = 4000;
  VolData.MftZoneEnd = 6000;
  for (const Case& c : cases) {
    UseExtents(c.extents);
    VolData.NumberOfFragments = c.fragments;
    // The preset of -7 shows whether the call wrote a result at all.
    LONGLONG lcn = -7;
    EXPECT_TRUE(GetLowestStartingLcn(&lcn)) << c.title;
    EXPECT_EQ(lcn, c.expected) << c.title;
  }
}

}  // namespace
