// The mapping pairs the move engine writes: each field in its shortest
// signed form, sparse runs without an LCN field and outside the chain of
// differences, the terminating byte, and no byte past the limit.
#include <gtest/gtest.h>

#include <vector>

#include "ntfssubs.h"

namespace {

// One row of the table: the extents handed to the encoder and the exact bytes it must produce, the
// terminating zero byte included.
struct EncodingCase {
  const char* name;
  std::vector<EXTENT_LIST> entries;  // StartingLcn and ClusterCount used
  std::vector<BYTE> expected;
};

// A run of the given clusters at lcn; passing -1 as lcn makes the run sparse.
EXTENT_LIST RunAt(LONGLONG lcn, LONGLONG clusters) { return {lcn, clusters, 0, lcn, 0x80, 0}; }

class MappingPairsEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(MappingPairsEncoding, ShortestFieldsAndTheTerminator) {
  const EncodingCase& c = GetParam();
  // Every byte starts as 0xEE, so any byte written past the terminator would show up at *end.
  std::vector<BYTE> out(64, 0xEE);
  // Entries 0 through size-1 inclusive are encoded; the returned pointer lies one past the
  // terminator, which is why the expected bytes end in 0x00.
  BYTE* end = EncodeMappingPairs(c.entries.data(), 0, static_cast<LONGLONG>(c.entries.size()) - 1, out.data(),
                                 out.data() + out.size());
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(std::vector<BYTE>(out.data(), end), c.expected);
  EXPECT_EQ(*end, 0xEE);
}

// In the sparse case, run 0x20 len 2 gives 11 02 20, the sparse run gives 01 03 with no LCN field,
// and 0x30 is encoded as 0x30-0x20 = 0x10, giving 11 01 10.
INSTANTIATE_TEST_SUITE_P(
    Runs, MappingPairsEncoding,
    ::testing::Values(
        EncodingCase{"FirstDifference0x80NeedsTwoBytes", {RunAt(0x80, 1)}, {0x21, 0x01, 0x80, 0x00, 0x00}},
        EncodingCase{"MinusOneHundredTwentyEightNeedsOne",
                     {RunAt(0x100, 1), RunAt(0x80, 1)},
                     {0x21, 0x01, 0x00, 0x01, 0x11, 0x01, 0x80, 0x00}},
        EncodingCase{
            "ZeroDifferenceIsOneZeroByte", {RunAt(5, 1), RunAt(5, 2)}, {0x11, 0x01, 0x05, 0x11, 0x02, 0x00, 0x00}},
        EncodingCase{"SparseRunsKeepNoLcnAndTheChainSkipsThem",
                     {RunAt(0x20, 2), RunAt(-1, 3), RunAt(0x30, 1)},
                     {0x11, 0x02, 0x20, 0x01, 0x03, 0x11, 0x01, 0x10, 0x00}},
        EncodingCase{"LengthWithTheTopBitGetsAByteMore", {RunAt(1, 0x80)}, {0x12, 0x80, 0x00, 0x01, 0x00}},
        EncodingCase{"NegativeDifferenceKeepsItsSignByte",
                     {RunAt(0x8000, 1), RunAt(0x7F00, 1)},
                     {0x31, 0x01, 0x00, 0x80, 0x00, 0x21, 0x01, 0x00, 0xFF, 0x00}}),
    [](const ::testing::TestParamInfo<EncodingCase>& p) { return std::string(p.param.name); });

// Each run needs five bytes: 0x123456 takes three offset bytes, and 0x10-0x123456 = 0xEDCBBA also
// takes three. With the terminator that is 11 bytes against a limit of 8, so the encoder must
// return null and leave out[8] untouched.
TEST(MappingPairsEncodingLimit, RunsThatDoNotFitWriteNothingPastTheLimit) {
  const std::vector<EXTENT_LIST> entries{RunAt(0x123456, 3), RunAt(0x10, 4)};
  std::vector<BYTE> out(9, 0xEE);
  EXPECT_EQ(EncodeMappingPairs(entries.data(), 0, 1, out.data(), out.data() + 8), nullptr);
  EXPECT_EQ(out[8], 0xEE);
}

}  // namespace
