// A FAT program test: drive C: formatted by mkfs.fat and filled by mtools,
// opened by the program's own OpenFatVolume, its geometry read and a walk
// started by GetFatBootSector.
#pragma once

#include <string>

#include "volume_fixture.h"
// After the fixture: the standard headers come before the runtime's string routines.
#include "FastFat2.h"
#include "FatSubs.h"

class FatProgramTest : public VolumeTest {
 protected:
  ~FatProgramTest() override {
    ReleaseFatWalk();
    FatSubs::CloseFatFile();
  }

  // Formats C: (16 or 32 bits, sectors per cluster) with 512-byte sectors.
  void Format(int fatBits, int sectorsPerCluster = 1) {
    vhtest::FatFormat format = vhtest::SmallFatFormat(fatBits);
    format.sectorsPerCluster = sectorsPerCluster;
    format.bytes *= static_cast<std::uint64_t>(sectorsPerCluster);  // as many clusters whatever their size
    vhtest::MakeFatImage(Image(), format);
    fatBits_ = fatBits;
  }

  // The program opens the volume and starts a walk, as InitializeDefrag does.
  void OpenAsTheProgram() {
    wcscpy(VolData.cDrive, u"C:");
    ASSERT_TRUE(OpenFatVolume());
    VolData.ExtentListBytes = kInitialExtentListBytes;
    ASSERT_TRUE(
        AllocateMemory(static_cast<DWORD>(VolData.ExtentListBytes), &VolData.hExtentList, &VolData.pExtentList));
    ASSERT_TRUE(GetFatBootSector());
  }

  FatReference Reference() const { return ReadFatReference(Image(), fatBits_); }

  int fatBits_ = 16;
};
