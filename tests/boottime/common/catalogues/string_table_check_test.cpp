// The shape check of a catalogue and the trace line that names its finding.
#include <cctype>
#include <string>
#include <vector>

#include "StringTable.h"
#include "runtime_fixture.h"

namespace {

using vhtest::RuntimeTest;

// "IsStringTableOK:LINE->FINDING" and a line end, LINE a source line number.
bool IsFindingLine(const std::string& log, const std::string& finding) {
  // The line number between head and tail must be non-empty and all digits: the size check leaves
  // at least one character between them, so "IsStringTableOK:57->badorder\r\n" passes and
  // "IsStringTableOK:->badorder\r\n" does not.
  const std::string head = "IsStringTableOK:";
  const std::string tail = "->" + finding + "\r\n";
  if (log.size() <= head.size() + tail.size() || log.compare(0, head.size(), head) != 0 ||
      log.compare(log.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  for (std::size_t i = head.size(); i < log.size() - tail.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(log[i]))) return false;
  }
  return true;
}

struct Shape {
  const char* name;
  std::vector<ULONG> ids;
  const char* finding;  // null: the table is well formed
};

class StringTableShape : public RuntimeTest, public testing::WithParamInterface<Shape> {
 protected:
  // Every entry gets the same placeholder text, so only the order and end points of the numbers
  // decide the verdict.
  BOOL Check() {
    std::vector<sStringTable> table;
    for (ULONG id : GetParam().ids) table.push_back({id, u"text"});
    return IsStringTableOK(table.data(), static_cast<ULONG>(table.size()));
  }
};

// A well-formed table must be accepted with an empty log; a malformed one rejected, with the whole
// log being a single line that names the finding.
TEST_P(StringTableShape, IsJudgedAndItsFindingTraced) {
  OpenLog();
  const Shape& shape = GetParam();
  EXPECT_EQ(Check(), shape.finding == nullptr ? TRUE : FALSE);
  std::string log = LogText();
  if (shape.finding == nullptr) {
    EXPECT_EQ(log, "");
  } else {
    EXPECT_TRUE(IsFindingLine(log, shape.finding)) << log;
  }
}

// With lLogLevel below zero the verdict is unchanged but nothing is traced, so logging never
// decides the result.
TEST_P(StringTableShape, TracesNothingBelowLevelZero) {
  OpenLog();
  lLogLevel = -1;
  EXPECT_EQ(Check(), GetParam().finding == nullptr ? TRUE : FALSE);
  EXPECT_EQ(LogText(), "");
}

// The cases show what the check demands: first number zero, last number 9999, strictly increasing
// in between; gaps are allowed, while a repeated number or 9999 in the middle breaks the order.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, StringTableShape,
    testing::Values(Shape{"WellFormed", {0, 1, 2, 3, 9999}, nullptr},
                    Shape{"GapsInTheNumbers", {0, 1, 5, 9999}, nullptr},
                    Shape{"FirstNumberOne", {1, 2, 3, 9999}, "zeronotzero"},
                    Shape{"NoSentinel", {0, 1, 2, 3}, "lastnotlast"},
                    Shape{"EqualNeighbours", {0, 1, 1, 3, 9999}, "badorder"},
                    Shape{"Descending", {0, 2, 1, 9999}, "badorder"},
                    Shape{"SentinelTwice", {0, 9999, 2, 9999}, "badorder"}),
    [](const testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

}  // namespace
