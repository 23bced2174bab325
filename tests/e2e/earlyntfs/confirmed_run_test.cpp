// Confirmed runs from the marker to the restart: the banner, the options
// echo, the volume data table with the values libntfs-3g reads, the exit and
// the restart; the next boot finds no marker and takes the entry out of
// BootExecute. Every file is still intact afterwards.
#include "earlyntfs_boot.h"
#include "ntfs_reference.h"
#include "text/utf.h"

namespace vhtest::e2e {
namespace {

const std::vector<std::string> kDeregistered{"autocheck autochk *"};

// The log file as the program must write it: the byte-order mark FF FE, then
// UTF-16LE with every line ended by CR LF.
std::string LogFileBytes(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : vh::Utf8ToUtf16(text)) {
    if (c == u'\n') bytes += std::string("\r\0", 2);
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

using ConfirmedRun = EarlyNtfsBoot;

TEST_F(ConfirmedRun, YesOnAVersion12VolumeRunsRestartsAndTheNextBootDeregisters) {
  MakeMixedImage(true);
  RecordManifest();
  Schedule({"LOG=A:\\defragC.log", "DIRS=NONE"});

  Boots boots = Boot({"--keys", "3.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n" + Confirmation({8}) + Text(1) + kSecondBannerLine + Text(129) +
                                  Format(153, "A:\\DEFRAGC.LOG") + "\n" + "\n" +
                                  VolumeDataTable(ReadVolumeTable(image())) + EscNotice() + Text(64));
  EXPECT_EQ(boots.screens[1], "\r\n");
  EXPECT_EQ(boots.summary, kRestartedOnce);
  EXPECT_EQ(boots.exitStatus, 0);
  EXPECT_EQ(BootExecute(), kDeregistered);
  EXPECT_FALSE(vhtest::NtfsReference(image()).ReadFile("/Zudozeze.dat"));
  ExpectFilesIntact();
}

TEST_F(ConfirmedRun, Version3RunsWithTheNtfs3Word) {
  MakeNtfs();
  RecordManifest();
  Schedule({"NTFS3=YES", "DIRS=NONE"});

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n" + Confirmation({10}) + Text(1) + kSecondBannerLine + kNtfs3Echo + Text(129) +
                                  "\n" + "\n" + VolumeDataTable(ReadVolumeTable(image())) + EscNotice() + Text(64));
  EXPECT_EQ(boots.summary, kRestartedOnce);
  EXPECT_EQ(BootExecute(), kDeregistered);
  ExpectFilesIntact();
}

// At the default level the log names the program and its version first.
TEST_F(ConfirmedRun, TheLogHoldsTheDiagnosticLinesInUtf16WithCrLf) {
  MakeNtfs();
  RecordManifest();
  Schedule({"NTFS3=YES", "LOG=A:\\run.log", "DIRS=NONE"});

  Boots boots = Boot({"--keys", "1.5s:y"});

  EXPECT_EQ(boots.summary, kRestartedOnce);
  EXPECT_EQ(FolderFile("RUN.LOG"),
            LogFileBytes(Text(1) + kSecondBannerLine + VolumeDataTable(ReadVolumeTable(image())) + Text(64)));
  ExpectFilesIntact();
}

TEST_F(ConfirmedRun, WithoutAKeyboardTheNoteIsShownAndTheRunGoesOn) {
  MakeNtfs();
  RecordManifest();
  Schedule({"NTFS3=YES", "DIRS=NONE"});

  Boots boots = Boot({"--no-keyboard"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  // No question and no Esc notice: the run goes on without the keyboard.
  EXPECT_EQ(boots.screens[0], "\r\n" + KeyboardNote() + Text(1) + kSecondBannerLine + kNtfs3Echo + Text(129) + "\n" +
                                  "\n" + VolumeDataTable(ReadVolumeTable(image())) + Text(64));
  EXPECT_EQ(boots.summary, kRestartedOnce);
  EXPECT_EQ(BootExecute(), kDeregistered);
  ExpectFilesIntact();
}

}  // namespace
}  // namespace vhtest::e2e
