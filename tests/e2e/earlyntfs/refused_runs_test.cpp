// Runs that end before any work on the volume. After the marker has been
// seen (and deleted) a refusal ends in a restart, and the next boot takes the
// entry out of BootExecute; a refusal before the marker check leaves the
// marker and the entry for the next boot. Nothing else is ever written.
#include "earlyntfs_boot.h"
#include "file_open_watch.h"
#include "machine/machine.h"
#include "ntfs_reference.h"

namespace vhtest::e2e {
namespace {

const std::vector<std::string> kDeregistered{"autocheck autochk *"};

// Changes the machine's settings in machine.ini.
template <typename Change>
void ChangeMachineConfig(const std::string& dir, Change change) {
  auto machine = vh::Machine::Open(dir, vh::MachineAccess::ReadWrite);
  vh::MachineConfig config = machine->config();
  change(config);
  machine->SaveConfig(config);
}

std::string Banner() { return Text(1) + kSecondBannerLine; }

// What follows the confirmation on the screen, for each refusal.
std::string DirtyScreen(const VolumeTable&) {
  return Banner() + kNtfs3Echo + "\n" + Text(167) + Text(168) + Format(84, "C");
}
std::string VersionScreen(const VolumeTable&) { return Banner() + Format(78, "C") + Format(84, "C"); }
std::string LogDeviceScreen(const VolumeTable&) { return Text(82); }
std::string SystemScreen(const VolumeTable&) { return Text(81); }
std::string ClusterSizeScreen(const VolumeTable& t) {
  return Banner() + kNtfs3Echo + "\n" + "\n" + VolumeDataTable(t) + Format(85, "C");
}

struct Refusal {
  const char* name;
  int clusterBytes;
  std::uint16_t volumeFlags;
  bool mountedDevices;  // the registry key of the systems the program refuses
  std::vector<std::string> words;
  std::string (*screen)(const VolumeTable& table);
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

const Refusal kRefusals[] = {
    {"DirtyVolume", 4096, 0x0001, false, {"NTFS3=YES"}, DirtyScreen},
    {"VolumeScheduledForAnUpgradeCheck", 4096, 0x0004, false, {"NTFS3=YES"}, DirtyScreen},
    {"Version3WithoutTheNtfs3Word", 4096, 0, false, {}, VersionScreen},
    {"LogOnTheVolumeBeingProcessed", 4096, 0, false, {"NTFS3=YES", "LOG=C:\\defrag.log"}, LogDeviceScreen},
    {"SystemWithMountedDevices", 4096, 0, true, {"NTFS3=YES"}, SystemScreen},
    {"ClustersOf8KiB", 8192, 0, false, {"NTFS3=YES"}, ClusterSizeScreen},
};

class RefusedAfterTheMarker : public EarlyNtfsBoot, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedAfterTheMarker, RestartsWithoutWritingTheVolume) {
  const Refusal& refusal = GetParam();
  MakeNtfs(refusal.clusterBytes);
  if (refusal.volumeFlags != 0) vhtest::SetNtfsVolumeFlags(image(), refusal.volumeFlags);
  if (refusal.mountedDevices) CreateRegistryKey("SYSTEM\\MountedDevices");
  RecordManifest();
  Schedule(refusal.words);
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n" + Confirmation({10}) + refusal.screen(ReadVolumeTable(image())));
  EXPECT_EQ(boots.screens[1], "\r\n");
  EXPECT_EQ(boots.summary, kRestartedOnce);
  EXPECT_EQ(BootExecute(), kDeregistered);
  ExpectOnlyMarkerDeleted();
  ExpectFilesIntact();
}

INSTANTIATE_TEST_SUITE_P(Volumes, RefusedAfterTheMarker, ::testing::ValuesIn(kRefusals), CaseName());

using EndedWithoutARun = EarlyNtfsBoot;

TEST_F(EndedWithoutARun, AnUnrecognisedWordLeavesMarkerAndEntry) {
  MakeNtfs();
  Schedule({"NTFS3=YES", "BOGUS"});
  const std::vector<std::string> entries = BootExecute();
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 1u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n" + kNtfs3Echo + "\n" + Text(152));
  EXPECT_EQ(boots.summary, kWentOn);
  EXPECT_EQ(BootExecute(), entries);
  ExpectImageUnchanged();
}

TEST_F(EndedWithoutARun, AnEntryWithoutAVolumeLeavesMarkerAndEntry) {
  MakeNtfs();
  Schedule({});
  SetBootExecute("EarlyNtfs NTFS3=YES");
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 1u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n" + Text(191));
  EXPECT_EQ(boots.summary, kWentOn);
  EXPECT_EQ(BootExecute(), std::vector<std::string>{"EarlyNtfs NTFS3=YES"});
  ExpectImageUnchanged();
}

TEST_F(EndedWithoutARun, AMarkerThatCannotBeDeletedMakesAnOrdinaryBoot) {
  MakeNtfs();
  Schedule({"NTFS3=YES"});
  vhtest::SetNtfsFileAttributes(image(), "/Zudozeze.dat", 0x1);
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 1u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n" + Text(79));
  EXPECT_EQ(boots.summary, kWentOn);
  EXPECT_EQ(BootExecute(), kDeregistered);
  ExpectImageUnchanged();
}

TEST_F(EndedWithoutARun, WithoutTheMarkerNoVolumeIsOpenedAndTheEntryGoes) {
  MakeNtfs();
  SetBootExecute("autocheck autochk *\\0EarlyNtfs C: NTFS3=YES");
  KeepImage();
  vhtest::FileOpenWatch watch(image());

  Boots boots = Boot({"--keys", "1.5s:y"});

  // Looking for the marker reads the file system; a run opens the volume for writing.
  EXPECT_FALSE(watch.OpenedForWriting());
  ASSERT_EQ(boots.screens.size(), 1u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n");
  EXPECT_EQ(boots.summary, kWentOn);
  EXPECT_EQ(BootExecute(), kDeregistered);
  ExpectImageUnchanged();
}

TEST_F(EndedWithoutARun, WithoutMemoryToStartALineSaysSoAndMarkerAndEntryStay) {
  MakeNtfs();
  Schedule({"NTFS3=YES"});
  const std::vector<std::string> entries = BootExecute();
  ChangeMachineConfig(dir(), [](vh::MachineConfig& config) { config.heapLimit = 1; });
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 1u) << boots.output;
  // 23: the low byte of STATUS_NO_MEMORY, the status the process ends with.
  EXPECT_EQ(boots.screens[0], "Not enough memory to start; boot-time not running\n[EarlyNtfs ended with status 23]\n");
  EXPECT_EQ(boots.summary, kWentOn);
  EXPECT_EQ(BootExecute(), entries);
  ExpectImageUnchanged();
}

// The disk's sector size differs from the one the volume was laid out for:
// the file system does not mount it, so the marker is not seen (and stays)
// and the boot is an ordinary one.
TEST_F(EndedWithoutARun, ADriveWhoseSectorSizeIsNotTheVolumesKeepsItsMarker) {
  MakeNtfs();
  Schedule({"NTFS3=YES"});
  ChangeMachineConfig(dir(), [](vh::MachineConfig& config) {
    for (vh::Drive& drive : config.drives) {
      if (drive.letter == 'C') drive.sectorSize = 4096;
    }
  });
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 1u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n");
  EXPECT_EQ(boots.summary, kWentOn);
  EXPECT_EQ(BootExecute(), kDeregistered);
  ExpectImageUnchanged();
}

}  // namespace
}  // namespace vhtest::e2e
