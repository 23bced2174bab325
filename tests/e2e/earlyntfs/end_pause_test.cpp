// The end pause: with a keyboard the machine restarts once Esc is pressed;
// without one it is left for the operator to reset, which on the virtual
// clock the machine ends with its own message instead of waiting for ever.
#include "earlyntfs_boot.h"

namespace vhtest::e2e {
namespace {

using EndPause = EarlyNtfsBoot;

TEST_F(EndPause, EscRestartsTheMachine) {
  MakeNtfs();
  RecordManifest();
  Schedule({"NTFS3=YES", "DIRS=NONE", "ENDPAUSE"});

  Boots boots = Boot({"--keys", "1.5s:y,40s:x,50s:esc"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  // Any key but Esc asks again.
  EXPECT_EQ(boots.screens[0], "\r\n" + Confirmation({10}) + Text(1) + kSecondBannerLine + kNtfs3Echo + Text(129) + Text(133) +
                                  "\n" + "\n" + VolumeDataTable(ReadVolumeTable(image())) + EscNotice() + Text(64) + Text(42) +
                                  Text(42) + Text(48));
  EXPECT_EQ(boots.summary, kRestartedOnce);
  ExpectFilesIntact();
}

TEST_F(EndPause, WithoutAKeyboardTheMachineIsLeftForTheOperator) {
  MakeNtfs();
  RecordManifest();
  Schedule({"NTFS3=YES", "DIRS=NONE", "ENDPAUSE"});

  Boots boots = Boot({"--no-keyboard"}, "machine: a wait without time-out can never end on the virtual clock\n");

  ASSERT_EQ(boots.screens.size(), 1u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n" + KeyboardNote() + Text(1) + kSecondBannerLine + kNtfs3Echo + Text(129) + Text(133) + "\n" +
                                  "\n" + VolumeDataTable(ReadVolumeTable(image())) + Text(64) + Text(49) + Text(50) + Text(51) +
                                  "[EarlyNtfs ended with status 3]\n");
  EXPECT_EQ(boots.summary, kWentOn);
  ExpectFilesIntact();
}

}  // namespace
}  // namespace vhtest::e2e
