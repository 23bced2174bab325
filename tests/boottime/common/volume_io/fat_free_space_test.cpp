// The FAT program's placement search and its scanner messages.
#include "bitmap_fixture.h"
// After the fixture: the standard headers come before the runtime's string routines.
#include "FreeSpac.h"

namespace {

// The in-use ranges are {start, count} pairs, so marking 0-99, 110-149, 200-299 and 400-599 leaves
// the four free runs listed below.
class FatFreeSpace : public BitmapTest {
 protected:
  // Free runs: 100-109 (10), 150-199 (50), 300-399 (100), 600-999 (400).
  void SetUp() override { MakeBitmap(1000, {{0, 100}, {110, 40}, {200, 100}, {400, 200}}); }
};

TEST_F(FatFreeSpace, PlacesTheCurrentFileInTheFirstRunThatHoldsIt) {
  struct Case {
    const char* title;
    LONGLONG clusters, windowStart, windowEnd;
    ULONG flags;
    LONGLONG foundLcn, foundLen;
  };
  // For the window-end case, the window ends at 180 inside the word covering LCN 160-191, and that
  // whole word is free. The run 150-199 is therefore counted to 191, which gives a length of 42
  // rather than 30.
  const Case cases[] = {
      {"first fit", 11, 0, 1000, FIND_FIRST_FIT, 150, 50},
      {"the whole run is reported", 1, 0, 1000, FIND_FIRST_FIT, 100, 10},
      {"larger files go further", 101, 0, 1000, FIND_FIRST_FIT, 600, 400},
      {"the window's start", 11, 310, 1000, FIND_FIRST_FIT, 310, 90},
      {"a run reaching the window's end in a free word counts to the word's end", 40, 0, 180, FIND_FIRST_FIT, 150,
       42},
      {"nothing holds it", 401, 0, 1000, FIND_FIRST_FIT, -7, 0},
      {"nothing inside the window", 11, 0, 150, FIND_FIRST_FIT, -7, 0},
      {"no placement rule asked for", 11, 0, 1000, 0, -7, 0},
  };
  for (const Case& c : cases) {
    VolData.NumberOfClusters = c.clusters;
    VolData.DestStartLcn = c.windowStart;
    VolData.DestEndLcn = c.windowEnd;
    // The -7 sentinels show what a failed search touches: FoundLcn stays -7 and FoundLen becomes
    // 0.
    VolData.FoundLcn = -7;
    VolData.FoundLen = -7;
    // FindFreeSpace returns TRUE even when no run fits, so callers must read FoundLen to learn the
    // result.
    EXPECT_TRUE(FindFreeSpace(c.flags)) << c.title;
    EXPECT_EQ(VolData.FoundLcn, c.foundLcn) << c.title;
    EXPECT_EQ(VolData.FoundLen, c.foundLen) << c.title;
  }
}

// No run holds 401 clusters, so the scan walks to the window's end and its last scanner call logs
// the LCN > RangeEnd message exactly once.
TEST_F(FatFreeSpace, TheScannerWritesItsMessagesAtEveryLevel) {
  OpenLog();
  VolData.NumberOfClusters = 401;
  VolData.DestStartLcn = 0;
  VolData.DestEndLcn = 1000;
  EXPECT_TRUE(FindFreeSpace(FIND_FIRST_FIT));
  EXPECT_EQ(VolData.FoundLen, 0);
  EXPECT_EQ(LogText(), "FindFreeExtent called with LCN > RangeEnd\r\n");
}

// With no bitmap block, FindFreeSpace returns FALSE and writes an "Error #EH" report instead of
// scanning.
TEST_F(FatFreeSpace, WithoutABitmapItIsReported) {
  OpenLog();
  GlobalFree(VolData.hVolumeBitmap);
  VolData.hVolumeBitmap = nullptr;
  EXPECT_FALSE(FindFreeSpace(FIND_FIRST_FIT));
  EXPECT_NE(LogText().find("Error #EH at line "), std::string::npos);
}

}  // namespace
