// What Varnholt shows for a wrong command line, before it touches anything.
#include <gtest/gtest.h>

#include "varnholt_machine.h"

namespace vhtest::cli {
namespace {

// One wrong command line: the OS flavour the machine is set up as, the arguments, and the numbers
// of the texts expected after text 988, which every case shows first.
struct CommandLineCase {
  const char* name;
  vh::OsFlavour os;
  std::vector<std::string> args;
  std::vector<unsigned> texts;  // shown after the banner, in order
};

class WrongCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Each case must print exactly text 988 and its own texts, nothing more, and end with status 1.
TEST_P(WrongCommandLine, ShowsItsTextsAndEnds) {
  const CommandLineCase& c = GetParam();
  VarnholtMachine machine(VarnholtConfig(c.os));
  ProgramResult run = machine.RunVarnholt(c.args);
  std::string expected = Text(988);
  for (unsigned number : c.texts) expected += Text(number);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exitStatus, 1);
}

// The case names become the test names, so they must stay unique and use only letters, digits or
// underscores; only the Nt4 case expects no text 990.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongCommandLine,
    ::testing::Values(CommandLineCase{"NoArgument", vh::OsFlavour::Nt5, {}, {990}},
                      CommandLineCase{"QuestionMark", vh::OsFlavour::Nt5, {"/?"}, {990}},
                      CommandLineCase{"QuestionMarkInsideTheFirstArgument", vh::OsFlavour::Nt5, {"C:-?"}, {990}},
                      CommandLineCase{"NotADriveLetter", vh::OsFlavour::Nt5, {"1:"}, {993, 990}},
                      CommandLineCase{"UnknownOption", vh::OsFlavour::Nt5, {"C:", "/x"}, {1000, 990}},
                      CommandLineCase{
                          "UnknownOptionAfterAGoodOne", vh::OsFlavour::Nt5, {"C:", "-f", "/q"}, {1000, 990}},
                      CommandLineCase{"BootTimeOnNt4", vh::OsFlavour::Nt4, {"C:", "/Boot"}, {992}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vhtest::cli
