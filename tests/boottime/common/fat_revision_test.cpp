// What the FAT program's later revision of the runtime adds.
#include "runtime_fixture.h"

namespace {

using vhtest::RuntimeTest;

class FatRevision : public RuntimeTest {};

TEST_F(FatRevision, LevelledMessagesShowOnlyFromTheirLevel) {
  OpenLog();
  testing::internal::CaptureStdout();
  lLogLevel = 1;
  ShowMessage(u"hidden at level 1\n", 2);
  lLogLevel = 2;
  ShowMessage(u"shown at level 2\n", 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown at level 2\n");
  EXPECT_EQ(LogText(), "shown at level 2\r\n");
}

}  // namespace
