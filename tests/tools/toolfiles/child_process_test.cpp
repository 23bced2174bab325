/*
 * Tests RunChild with captured streams, ChildEnvironment's prefix rule and FindHostProgram's
 * search order, running /bin/sh or searching the host's real folders.
 */
#include "child_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vh::tools {
namespace {

struct ShellCase {
  // The title names the instantiated test case, through the lambda given to
  // INSTANTIATE_TEST_SUITE_P.
  const char* title;
  const char* script;
  int exitStatus;
  std::string output;
  std::string errors;
};

class CapturedChild : public testing::TestWithParam<ShellCase> {};

TEST_P(CapturedChild, ReportsStatusAndStreams) {
  const ShellCase& c = GetParam();
  ChildRun run;
  run.program = "/bin/sh";
  // arguments[0] becomes the child's argv[0], which need not match program.
  run.arguments = {"sh", "-c", c.script};
  run.streams = ChildStreams::Captured;
  std::string error;
  std::optional<ChildResult> ended = RunChild(run, error);
  ASSERT_TRUE(ended.has_value()) << error;
  EXPECT_EQ(ended->exitStatus, c.exitStatus);
  EXPECT_EQ(ended->output, c.output);
  EXPECT_EQ(ended->errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, CapturedChild,
    testing::Values(ShellCase{"BothStreamsKeptApart", "printf out; printf err >&2; exit 3", 3, "out", "err"},
                    ShellCase{"SignalCountsAbove128", "kill -TERM $$", 128 + 15, "", ""},
                    ShellCase{"InputIsEmpty", "cat; printf done", 0, "done", ""},
                    ShellCase{"ArgumentZeroIsTheGivenName", "printf %s \"$0\"", 0, "sh", ""}),
    [](const testing::TestParamInfo<ShellCase>& param) { return param.param.title; });

TEST(ChildEnvironment, ReplacesGivenEntriesAndDropsThePrefix) {
  ::setenv("VH_CHILD_TEST_OLD", "old", 1);
  ::setenv("CHILD_TEST_KEPT", "kept", 1);
  ::setenv("CHILD_TEST_REPLACED", "before", 1);
  ChildRun run;
  run.program = "/bin/sh";
  run.arguments = {"sh", "-c", "printf '%s/%s/%s/%s' \"$VH_CHILD_TEST_OLD\" \"$VH_CHILD_TEST_NEW\" "
                               "\"$CHILD_TEST_KEPT\" \"$CHILD_TEST_REPLACED\""};
  // The "VH_" prefix drops inherited variables starting with it, so VH_CHILD_TEST_OLD comes out
  // empty, while the given entries are added or replace the inherited ones.
  run.environment = ChildEnvironment({{"VH_CHILD_TEST_NEW", "new"}, {"CHILD_TEST_REPLACED", "after"}}, "VH_");
  run.streams = ChildStreams::Captured;
  std::string error;
  std::optional<ChildResult> ended = RunChild(run, error);
  ASSERT_TRUE(ended.has_value()) << error;
  EXPECT_EQ(ended->output, "/new/kept/after");
}

TEST(RunChild, AProgramThatCannotStartIsAnError) {
  ChildRun run;
  run.program = "/nonexistent/program";
  run.arguments = {run.program};
  run.streams = ChildStreams::Captured;
  std::string error;
  EXPECT_FALSE(RunChild(run, error).has_value());
  // rfind with position 0 tests that error begins with the prefix.
  EXPECT_EQ(error.rfind("cannot start /nonexistent/program: ", 0), 0u) << error;
}

// The system folders count even when PATH leaves them out, as it often does
// for a user other than root; an empty PATH entry never means this folder.
TEST(FindHostProgram, SearchesPathThenTheSystemFolders) {
  const char* saved = ::getenv("PATH");
  const std::string path = saved != nullptr ? saved : "";
  ::setenv("PATH", ":/bin", 1);
  const std::optional<std::string> shell = FindHostProgram("sh");
  const std::optional<std::string> fsck = FindHostProgram("fsck.fat");
  const std::optional<std::string> none = FindHostProgram("no-such-program-here");
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(shell, std::optional<std::string>("/bin/sh"));
  ASSERT_TRUE(fsck.has_value());
  // 13 is the length of "sbin/fsck.fat", so the path must end with it; the host needs fsck.fat
  // installed in a sbin folder.
  EXPECT_EQ(fsck->rfind("sbin/fsck.fat"), fsck->size() - 13) << *fsck;
  EXPECT_FALSE(none.has_value());
}

}  // namespace
}  // namespace vh::tools
