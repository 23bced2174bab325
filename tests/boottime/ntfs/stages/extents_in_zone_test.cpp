// Whether an extent list lies within inclusive bounds: runs without
// clusters do not count, both ends of the range belong to it.
#include <gtest/gtest.h>

#include <vector>

#include "MftDefrag.h"

namespace {

struct Span {
  LONGLONG lcn;
  LONGLONG count;
};

// `inside` is the answer AllClustersInZone must give for these runs and the bounds lo..hi.
struct ZoneCase {
  const char* name;
  std::vector<Span> runs;
  LONGLONG lo;
  LONGLONG hi;
  BOOL inside;
};

// gtest prints a failing case by its name instead of dumping its bytes.
void PrintTo(const ZoneCase& c, std::ostream* out) { *out << c.name; }

class ExtentsInZone : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ExtentsInZone, AnswersForTheWholeList) {
  std::vector<EXTENT_LIST> list;
  // The run's lcn and count fill the first two fields. An lcn of -1 marks a hole, which the cases
  // expect to be ignored.
  for (const Span& run : GetParam().runs) list.push_back({run.lcn, run.count, 0, run.lcn, 0x80, 0});
  EXPECT_EQ(AllClustersInZone(list.data(), static_cast<LONGLONG>(list.size()), GetParam().lo, GetParam().hi),
            GetParam().inside);
}

// Both bounds are inclusive: {150, 51} ends at 150+51-1 = 200, which equals hi, so it is inside,
// while {150, 52} ends at 201 and is outside. An empty list or a list of only holes counts as
// inside.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExtentsInZone,
    ::testing::Values(ZoneCase{"Empty", {}, 100, 200, TRUE}, ZoneCase{"OnlyHoles", {{-1, 50}, {-1, 7}}, 100, 200, TRUE},
                      ZoneCase{"EndsExactlyAtTheHighBound", {{150, 51}}, 100, 200, TRUE},
                      ZoneCase{"OnePastTheHighBound", {{150, 52}}, 100, 200, FALSE},
                      ZoneCase{"StartsAtTheLowBound", {{100, 10}}, 100, 200, TRUE},
                      ZoneCase{"StartsOneBeforeTheLowBound", {{99, 10}}, 100, 200, FALSE},
                      ZoneCase{"HoleBetweenRunsInside", {{100, 10}, {-1, 500}, {190, 11}}, 100, 200, TRUE},
                      ZoneCase{"LastRunOutside", {{100, 10}, {120, 5}, {300, 1}}, 100, 200, FALSE},
                      ZoneCase{"FirstRunBelow", {{10, 1}, {120, 5}}, 100, 200, FALSE}),
    [](const ::testing::TestParamInfo<ZoneCase>& p) { return std::string(p.param.name); });

}  // namespace
