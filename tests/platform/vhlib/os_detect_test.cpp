// The system tests of COSDetect follow the machine's operating system.
#include <gtest/gtest.h>

#include "temp_machine.h"
#include "vhlib/vhlib.h"

namespace {

// One operating system and the answer each COSDetect query must give on a machine set to it.
struct OsCase {
  vh::OsFlavour os;
  BOOL nt4;
  BOOL win2k;
  BOOL atLeastXp;
};

class SystemTests : public ::testing::TestWithParam<OsCase> {};

TEST_P(SystemTests, TellTheMachinesSystem) {
  vh::MachineConfig config;
  config.os = GetParam().os;
  // The queries read the system of the attached machine, so Attach must come before them.
  vhtest::TempMachine machine(config);
  machine.Attach();
  EXPECT_EQ(COSDetect::IsNT4(), GetParam().nt4);
  EXPECT_EQ(COSDetect::IsWin2K(), GetParam().win2k);
  EXPECT_EQ(COSDetect::IsAtLeastXP(), GetParam().atLeastXp);
  // Neither flavour in the cases is a 9x system, so Is9X is checked against FALSE for every case.
  EXPECT_EQ(COSDetect::Is9X(), FALSE);
}

INSTANTIATE_TEST_SUITE_P(Systems, SystemTests,
                         ::testing::Values(OsCase{vh::OsFlavour::Nt4, TRUE, FALSE, FALSE},
                                           OsCase{vh::OsFlavour::Nt5, FALSE, FALSE, TRUE}));

}  // namespace
