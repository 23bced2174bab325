// The run scanner on bitmaps of chosen words, in the NTFS program's runtime.
#include "bitmap_fixture.h"

#include "FreeSpac.h"

namespace {

// A set bit marks a cluster in use. Bit i of word w is LCN w×32+i.
class FreeExtent : public BitmapTest {
 protected:
  // Bitmap words 0.. as given; the volume has 32 clusters per word given.
  void UseWords(const std::vector<ULONG>& words) {
    // The bitmap is made with no in-use ranges, then its words are overwritten with the chosen
    // ones.
    MakeBitmap(static_cast<LONGLONG>(words.size()) * 32, {});
    std::memcpy(Words(), words.data(), words.size() * sizeof(ULONG));
  }
};

TEST_F(FreeExtent, FindsTheFirstFreeRunAndLeavesThePositionJustPastIt) {
  struct Case {
    const char* title;
    std::vector<ULONG> words;
    LONGLONG from, rangeEnd;
    LONGLONG start, count, after;
  };
  // Worked cases: 0xFFFFFFF0 frees LCN 0-3, but LCN 0 is passed over, giving run 1-3 and the next
  // position 4. With words 0x0000FFFF, 0 and 0xFFFFFFFE, the run spans 16-64 (49 clusters).
  // 0xFFFFFF7F frees only bit 7 of word 2, which is LCN 71. With a range end of 40, a free word 1
  // extends run 1- to 63 clusters, while a word with LCN 63 in use stops it at 39.
  const Case cases[] = {
      {"free LCN 0 is passed over", {0xFFFFFFF0u, 0xFFFFFFFFu}, 0, 64, 1, 3, 4},
      {"run inside a word", {0xFFFF00FFu, 0xFFFFFFFFu}, 0, 64, 8, 8, 16},
      {"scan continues after a run", {0xFF00FF00u | 0xFFu, 0xFFFFFFFFu}, 9, 64, 16, 8, 24},
      {"run across a whole free word", {0x0000FFFFu, 0, 0xFFFFFFFEu, 0xFFFFFFFFu}, 0, 128, 16, 49, 65},
      {"whole words in use are skipped", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFF7Fu, 0xFFFFFFFFu}, 0, 128, 71, 1, 72},
      {"nothing free before the range end", {0xFFFFFFFFu, 0x0000FFFFu}, 0, 40, 0, 0, 40},
      {"a whole word in use is skipped past the range end", {0xFFFFFFFFu, 0xFFFFFFFFu}, 0, 40, 0, 0, 64},
      {"a run reaching the range end inside a free word ends with that word", {1u, 0, 0, 0}, 0, 40, 1, 63, 64},
      {"the range end cuts a run bit by bit inside a mixed word", {1u, 0x80000000u, 0, 0}, 0, 40, 1, 39, 40},
  };
  for (const Case& c : cases) {
    UseWords(c.words);
    LONGLONG lcn = c.from, start = -7, count = -7;
    FindFreeExtent(Words(), c.rangeEnd, &lcn, &start, &count);
    EXPECT_EQ(start, c.start) << c.title;
    EXPECT_EQ(count, c.count) << c.title;
    EXPECT_EQ(lcn, c.after) << c.title;
    // The block is freed so that the next UseWords can allocate a fresh one.
    GlobalFree(VolData.hVolumeBitmap);
    VolData.hVolumeBitmap = nullptr;
  }
}

// Free runs here are 10-19, 25-99, 200-249 and 251-299. Each call resumes from the position the
// previous call left, and a count of 0 marks the end.
TEST_F(FreeExtent, RepeatedCallsWalkEveryRunInOrder) {
  MakeBitmap(300, {{0, 10}, {20, 5}, {100, 100}, {250, 1}});
  std::vector<std::pair<LONGLONG, LONGLONG>> runs;
  LONGLONG lcn = 0, start = 0, count = 0;
  do {
    FindFreeExtent(Words(), VolData.TotalClusters, &lcn, &start, &count);
    if (count != 0) runs.emplace_back(start, count);
  } while (count != 0);
  const std::vector<std::pair<LONGLONG, LONGLONG>> expected = {{10, 10}, {25, 75}, {200, 50}, {251, 49}};
  EXPECT_EQ(runs, expected);
}

// Every bad call zeroes start and count. Only level 6 logs anything: at level 5 the expected text
// stays empty. lcn equal to rangeEnd is also reported as "LCN > RangeEnd".
TEST_F(FreeExtent, BadArgumentsGiveNoRunAndAMessageAboveLevelFive) {
  struct Case {
    LONGLONG from, rangeEnd;
    bool nullPosition;
    const char* message;
  };
  const Case cases[] = {
      {0, 64, true, "FindFreeExtent called with NULL arg\r\n"},
      {0, 65, false, "FindFreeExtent called with RangeEnd > TotalClusters\r\n"},
      {64, 64, false, "FindFreeExtent called with LCN > RangeEnd\r\n"},
      {70, 64, false, "FindFreeExtent called with LCN > RangeEnd\r\n"},
  };
  UseWords({0, 0});
  OpenLog();
  std::string seen;
  for (LONG level : {5, 6}) {
    lLogLevel = level;
    for (const Case& c : cases) {
      LONGLONG lcn = c.from, start = -7, count = -7;
      FindFreeExtent(Words(), c.rangeEnd, c.nullPosition ? nullptr : &lcn, &start, &count);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(count, 0);
      if (level == 6) seen += c.message;
    }
    // The log accumulates across both levels, so at level 6 it must hold exactly the four messages
    // added then.
    EXPECT_EQ(LogText(), seen) << "level " << level;
  }
}

}  // namespace
