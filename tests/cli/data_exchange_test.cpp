// The data exchange between Varnholt and the service peer, seen from the
// peer: every held block read back and acknowledged, or sent once without
// a handshake; a refused block never acted on; retries as the registry
// says, with each failed call in the event log.
#include <gtest/gtest.h>

#include <algorithm>

#include "varnholt_machine.h"

namespace vhtest::cli {
namespace {

// The class named at the end of the event-log text that FollowTheRegistrySetting expects for every
// refused call.
const std::string kServiceClass = "{F12FCA3B-35CB-45F1-845D-8C824C505003}";

// The lines from the first that equals first on, as many as expected has.
std::vector<std::string> RunFrom(const std::vector<std::string>& lines, const std::string& first, std::size_t count) {
  // When first is missing, start is the end, left is 0 and the result is empty, so a comparison
  // with the expected lines fails instead of reading past the end; fewer than count lines after
  // first give a shorter result.
  auto start = std::find(lines.begin(), lines.end(), first);
  std::size_t left = static_cast<std::size_t>(lines.end() - start);
  return std::vector<std::string>(start, start + static_cast<std::ptrdiff_t>(std::min(count, left)));
}

TEST(DataExchange, WithVerificationEveryBlockIsHeldReadBackAndAcknowledged) {
  VarnholtMachine m;
  // With --engine-fails the peer answers the job with the engine's failure, so the run ends with
  // status 1 after every block the tests check has been sent.
  auto peer = m.StartPeer({"--engine-fails"});
  EXPECT_EQ(m.RunVarnholt({"C:"}).exitStatus, 1);
  std::vector<std::string> seen = LinesUntil(*peer, "no objects");
  // Each of the four commands, held in mode 1, is read back and followed by a block 8950 before
  // the peer delivers it.
  for (const char* command : {"8597", "8112", "8626", "8602"}) {
    std::string block = std::string("block ") + command + " mode 1";
    EXPECT_EQ(RunFrom(seen, block, 4),
              (std::vector<std::string>{block, "read-back", "block 8950 mode 1", std::string("delivered ") + command}));
  }
}

TEST(DataExchange, WithoutVerificationEveryBlockIsSentOnceAndNeverReadBack) {
  VarnholtMachine m;
  // VerificationEnable 0 makes every block arrive in mode 0.
  m.SetUserSetting("VerificationEnable", "REG_DWORD", "0");
  auto peer = m.StartPeer({"--engine-fails"});
  EXPECT_EQ(m.RunVarnholt({"C:"}).exitStatus, 1);
  std::vector<std::string> seen = LinesUntil(*peer, "no objects");
  for (const char* command : {"8597", "8112", "8626", "8602"}) {
    std::string block = std::string("block ") + command + " mode 0";
    EXPECT_EQ(RunFrom(seen, block, 2), (std::vector<std::string>{block, std::string("delivered ") + command}));
  }
  EXPECT_FALSE(Contains(seen, "read-back"));
  EXPECT_FALSE(Contains(seen, "block 8950 mode 1"));
}

TEST(DataExchange, ABlockReadBackDifferentlyIsRefusedAndNeverActedOn) {
  VarnholtMachine m;
  // The peer flips the first payload byte of 8597 when it is read back, so the program answers
  // with block 8951 instead of 8950 and shows text 719.
  auto peer = m.StartPeer({"--garble-read-back", "8597"});
  ProgramResult run = m.RunVarnholt({"C:"});
  EXPECT_EQ(run.out, Text(988) + Text(999) + Text(719) + "\n");
  std::vector<std::string> seen = LinesUntil(*peer, "no objects");
  EXPECT_EQ(RunFrom(seen, "block 8597 mode 1", 3),
            (std::vector<std::string>{"block 8597 mode 1", "read-back", "block 8951 mode 1"}));
  EXPECT_FALSE(Contains(seen, "delivered 8597"));
}

TEST(DataExchange, ABlockHeldByVarnholtIsReplacedByALaterOneBeforeTheAcknowledge) {
  VarnholtMachine m;
  auto peer = m.StartPeer({"--replace-held"});
  ProgramResult run = m.RunVarnholt({"C:", "/DEBUG"});
  // The acceptance never arrives: the end notice took its place.
  EXPECT_EQ(run.out, Text(988) + Text(999) + Text(994, "C") + Text(157) + ".\n" + Text(995));
  // The peer reads back what the client holds after its two held blocks and reports the command it
  // finds, which must be 8703, the later one.
  EXPECT_TRUE(Contains(LinesUntil(*peer, "no objects"), "client holds 8703"));
}

struct RetryCase {
  const char* name;
  const char* setting;  // DataRetryDefault; null: none
  // The peer refuses this many SetData calls with E_FAIL before it accepts any.
  int refusals;         // calls the peer refuses first
  bool connects;
  long attempts;  // calls the peer refused
};

class Retries : public ::testing::TestWithParam<RetryCase> {};

TEST_P(Retries, FollowTheRegistrySetting) {
  const RetryCase& c = GetParam();
  VarnholtMachine m;
  m.SetLoggingSwitches();
  // Without a setting the default applies; the cases expect two attempts by default and treat 11
  // like the default.
  if (c.setting != nullptr) m.SetUserSetting("DataRetryDefault", "REG_DWORD", c.setting);
  auto peer = m.StartPeer({"--engine-fails", "--fail-set-data", std::to_string(c.refusals)});
  ProgramResult run = m.RunVarnholt({"C:"});
  // Text 719 appears exactly when the run does not connect.
  EXPECT_EQ(run.out.find(Text(719)) == std::string::npos, c.connects) << run.out;
  std::vector<std::string> seen = LinesUntil(*peer, "no objects");
  // The peer reports each refused SetData as "refused-call" with the command of the block, here
  // 8597.
  long refused = std::count(seen.begin(), seen.end(), "refused-call 8597");
  EXPECT_EQ(refused, c.attempts);
  std::vector<std::string> events = m.VarnholtEvents();
  // Each refused call leaves exactly one event in the log, all with the same text.
  EXPECT_EQ(static_cast<long>(events.size()), c.attempts);
  for (const std::string& text : events) {
    EXPECT_EQ(text,
              "The Varnholt Module Varnholt has reported the error \"The operation failed for an unspecified "
              "reason.\"(0x80004005) while calling SetData on clsid " +
                  kServiceClass);
  }
}

// DefaultGivesUpAfterTwo has two refusals and two attempts, so the second refusal ends the run,
// while ThreeAttempts survives the same two; NoAttempt, with "0", gives the peer no call to refuse
// and still does not connect.
INSTANTIATE_TEST_SUITE_P(Cases, Retries,
                         ::testing::Values(RetryCase{"DefaultTwoAttempts", nullptr, 1, true, 1},
                                           RetryCase{"DefaultGivesUpAfterTwo", nullptr, 2, false, 2},
                                           RetryCase{"ThreeAttempts", "3", 2, true, 2},
                                           RetryCase{"ElevenCountsAsTwo", "11", 2, false, 2},
                                           RetryCase{"TenAttempts", "10", 9, true, 9},
                                           RetryCase{"NoAttempt", "0", 0, false, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vhtest::cli
