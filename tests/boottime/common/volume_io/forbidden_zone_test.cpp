// The NTFS program's zone-aware free-space search and zone tests.
#include "bitmap_fixture.h"

#include "FreeSpac.h"
#include "extent_records.h"

namespace {

// One search result: the return value plus both output parameters.
struct Found {
  BOOL ok;
  LONGLONG lcn, count;
  bool operator==(const Found&) const = default;
};

// gtest uses this to print a Found in failure messages.
void PrintTo(const Found& f, std::ostream* os) {
  *os << "{ok " << f.ok << ", lcn " << f.lcn << ", count " << f.count << "}";
}

class ForbiddenZones : public BitmapTest {
 protected:
  ForbiddenZones() { std::memset(zones_, 0, sizeof zones_); }

  // The outputs start at -7 so the test can see what FindSafeFreeSpace writes.
  Found Search(LONGLONG clusters, LONGLONG lo, LONGLONG hi, LONGLONG zoneCount) {
    Found found{FALSE, -7, -7};
    found.ok = FindSafeFreeSpace(clusters, lo, hi, &found.lcn, &found.count, zones_, zoneCount);
    return found;
  }

  // kForbiddenZones slots, zeroed in the constructor and again before each case.
  EXTENT_LIST zones_[kForbiddenZones];
};

// In "the part before a zone", zone 380-389 splits run 300-399 into 300-379 (80 clusters) and
// 390-399 (10). Since 80 ≥ 51, the result is 300 with 80. In "zones are cut in list order", zone
// 360-370 first leaves 300-359, then zone 320-330 leaves 300-319, which gives 20 ≥ 15.
TEST_F(ForbiddenZones, SafeSearchCutsHonouredZonesOutOfTheFirstFittingRun) {
  struct Zone {
    LONGLONG start, count, honoured;
  };
  struct Case {
    const char* title;
    std::vector<Zone> zones;
    LONGLONG clusters, lo;
    Found expected;
  };
  // Free runs: 100-109 (10), 150-199 (50), 300-399 (100), 600-999 (400).
  const Case cases[] = {
      {"no zones: the first run that is long enough", {}, 11, 0, {TRUE, 150, 50}},
      {"the whole remaining run is returned", {}, 1, 0, {TRUE, 100, 10}},
      {"the part before a zone", {{380, 10, 1}}, 51, 0, {TRUE, 300, 80}},
      {"both parts too small: the next run", {{350, 11, 1}}, 60, 0, {TRUE, 600, 400}},
      {"the part after a zone", {{290, 20, 1}}, 60, 0, {TRUE, 310, 90}},
      {"a run inside a zone is never returned", {{140, 70, 1}}, 11, 0, {TRUE, 300, 100}},
      {"ignored zones take part in nothing", {{140, 70, 0}}, 11, 0, {TRUE, 150, 50}},
      {"zones are cut in list order", {{360, 11, 1}, {320, 11, 1}}, 15, 250, {TRUE, 300, 20}},
      {"a zone without clusters covers nothing", {{350, 0, 1}}, 60, 0, {TRUE, 300, 100}},
      {"nothing fits", {{600, 400, 1}}, 101, 0, {FALSE, 0, 0}},
  };
  MakeBitmap(1000, {{0, 100}, {110, 40}, {200, 100}, {400, 200}});
  for (const Case& c : cases) {
    std::memset(zones_, 0, sizeof zones_);
    LONGLONG index = 0;
    // Zones are stored at consecutive indices, and the count passed to the search is the number
    // set.
    for (const Zone& z : c.zones) SetForbiddenZone(zones_, z.start, z.count, index++, z.honoured);
    EXPECT_EQ(Search(c.clusters, c.lo, 1000, index), c.expected) << c.title;
  }
}

// Cluster 0-99 and 200-299 are in use here. A lower bound of 150 trims run 100-199 to 150-199,
// which is too short for 60 clusters. Run 300-999 lies wholly above the bound of 250, so 101
// clusters find nothing.
TEST_F(ForbiddenZones, SafeSearchStaysInsideItsBounds) {
  MakeBitmap(1000, {{0, 100}, {200, 100}});
  EXPECT_EQ(Search(10, 150, 1000, 0), (Found{TRUE, 150, 50}));
  EXPECT_EQ(Search(60, 150, 1000, 0), (Found{TRUE, 300, 700}));
  EXPECT_EQ(Search(60, 0, 250, 0), (Found{TRUE, 100, 100}));
  EXPECT_EQ(Search(101, 0, 250, 0), (Found{FALSE, 0, 0}));
}

// The zone 100-199 covers the free run exactly. Ignoring the zone lets the search use that run
// again, and honouring it blocks the run again.
TEST_F(ForbiddenZones, HonouringAZoneAgainStopsRunsInsideIt) {
  MakeBitmap(1000, {{0, 100}, {200, 100}});
  SetForbiddenZone(zones_, 100, 100, 0, 1);
  EXPECT_EQ(Search(10, 0, 1000, 1), (Found{TRUE, 300, 700}));
  IgnoreForbiddenZone(zones_, 0);
  EXPECT_EQ(Search(10, 0, 1000, 1), (Found{TRUE, 100, 100}));
  HonorForbiddenZone(zones_, 0);
  EXPECT_EQ(Search(10, 0, 1000, 1), (Found{TRUE, 300, 700}));
}

// With no bitmap the search returns FALSE with both outputs zeroed and writes nothing to the log.
TEST_F(ForbiddenZones, WithoutABitmapTheSearchFailsQuietly) {
  OpenLog();
  EXPECT_EQ(Search(10, 0, 1000, 0), (Found{FALSE, 0, 0}));
  EXPECT_EQ(LogText(), "");
}

TEST_F(ForbiddenZones, AnExtentHitsAZoneByEitherEndOrByContainingIt) {
  SetForbiddenZone(zones_, 100, 100, 0, 1);  // 100-199
  SetForbiddenZone(zones_, 300, 10, 1, 0);   // ignored
  SetForbiddenZone(zones_, 500, 0, 2, 1);    // no clusters
  struct Case {
    LONGLONG start, count;
    BOOL hit;
  };
  // An extent ending at 99 misses zone 100-199, and one reaching 100 hits it. 50+300 contains the
  // whole zone. 300+10 falls only in the ignored zone. 450+100 covers LCN 500, but that zone has
  // no clusters.
  const Case cases[] = {
      {50, 0, FALSE},  {50, 50, FALSE}, {50, 51, TRUE},   {150, 10, TRUE}, {199, 5, TRUE},
      {200, 5, FALSE}, {50, 300, TRUE}, {300, 10, FALSE}, {450, 100, FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsExtentInForbiddenZone(c.start, c.count, zones_, 3), c.hit) << c.start << "+" << c.count;
  }
}

class CurrentFileZones : public ForbiddenZones {
 protected:
  CurrentFileZones() {
    // Zone 2, the attribute area, is the one zone where attribute extents may lie.
    SetForbiddenZone(zones_, 0, 50, 0, 1);     // MFT zone
    SetForbiddenZone(zones_, 100, 100, 1, 1);  // directory area
    SetForbiddenZone(zones_, 200, 100, 2, 1);  // attribute area
  }
  // The vectors are kept as members because VolData points into their storage. They must stay
  // unchanged until the check has run.
  void UseFile(const std::vector<Span>& data, const std::vector<Span>& attributes) {
    data_ = ExtentRecords(data);
    attributes_ = ExtentRecords(attributes);
    VolData.pExtentList = data_.data();
    VolData.NumberOfExtents = static_cast<LONGLONG>(data_.size());
    VolData.pAttribExtentList = attributes_.data();
    VolData.NumberAttribExtents = static_cast<LONGLONG>(attributes_.size());
  }
  std::vector<EXTENT_LIST> data_, attributes_;
};

TEST_F(CurrentFileZones, AttributesMayLieInTheAttributeAreaAndDataMayNot) {
  struct Case {
    const char* title;
    std::vector<Span> data, attributes;
    BOOL hit;
    LONGLONG zone;
  };
  // In the fourth case, data extents hit zone 0 and then zone 1, and the later hit is the one
  // reported. Extents starting at -1 are skipped whatever their length.
  const Case cases[] = {
      {"attributes only in zone 2", {{500, 10}}, {{250, 5}}, FALSE, -7},
      {"data in zone 2", {{500, 10}, {250, 5}}, {}, TRUE, 2},
      {"attributes in zone 1", {{500, 10}}, {{150, 5}}, TRUE, 1},
      {"the zone of the last data extent that hits one", {{10, 5}, {500, 1}, {150, 5}}, {{250, 1}}, TRUE, 1},
      {"extents without clusters are skipped", {{-1, 100}, {500, 10}}, {{-1, 500}}, FALSE, -7},
  };
  for (const Case& c : cases) {
    UseFile(c.data, c.attributes);
    LONGLONG zone = -7;
    EXPECT_EQ(IsInForbiddenZone(zones_, 3, &zone), c.hit) << c.title;
    EXPECT_EQ(zone, c.zone) << c.title;
    // Zone 2's OriginalLcn is 1 for an honoured zone and 0 after IgnoreForbiddenZone, and the
    // check leaves it as it was.
    EXPECT_EQ(zones_[2].OriginalLcn, 1) << c.title;
  }
}

TEST_F(CurrentFileZones, AnIgnoredAttributeAreaStaysIgnored) {
  IgnoreForbiddenZone(zones_, 2);
  UseFile({{500, 10}}, {{250, 5}});
  LONGLONG zone = -7;
  EXPECT_FALSE(IsInForbiddenZone(zones_, 3, &zone));
  // The check does not set the attribute area's flag back to honoured.
  EXPECT_EQ(zones_[2].OriginalLcn, 0);
}

}  // namespace
