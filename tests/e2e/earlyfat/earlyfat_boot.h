// A machine whose drive C: is a FAT16 or FAT32 image made by mkfs.fat and
// filled by mtools, EarlyFat scheduled on it, booted by the machine command
// with the virtual clock; every file is read back through mtools afterwards
// and the volume checked by fsck.fat.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fat_images.h"
#include "temp_machine.h"
#include "wintypes.h"

namespace vhtest::e2e {

// The catalogue text of the FAT program, as UTF-8, and with its one conversion filled in.
std::string Text(ULONG id);
std::string Format(ULONG id, const std::string& value);
std::string Format(ULONG id, std::int64_t number);

// The second banner line, whose wording is the program's own.
inline const std::string kSecondBannerLine = "Copyright (c) 2001 Brackmoor. All rights reserved.\n\n";

// One `machine boot` run: the screen of the EarlyFat entry in each boot
// (empty when the boot did not start it), the closing line without its count
// of volume writes, and that count.
struct Boots {
  int exitStatus = -1;
  std::string output;
  std::vector<std::string> screens;
  std::string summary;
  long long volumeWrites = 0;
};

inline const std::string kRestartedOnce = "--- 2 boots: boot 1 restarted, boot 2 went on to the system ---";
inline const std::string kWentOn = "--- 1 boot: boot 1 went on to the system ---";

class EarlyFatBoot : public ::testing::Test {
 protected:
  // An NT 5 machine (SYSTEM\MountedDevices present) unless told otherwise.
  explicit EarlyFatBoot(bool nt5 = true);

  std::string image() const { return machine_.image('C'); }
  std::string dir() const { return machine_.dir().string(); }

  // A formatted volume with files in folders, long names, an empty file.
  void MakeVolume(const FatFormat& format);
  // machine schedule DIR C: EarlyFat WORDS...
  void Schedule(const std::vector<std::string>& words);
  void SetBootExecute(const std::string& entries);
  std::vector<std::string> BootExecute() const;
  // machine boot DIR --clock virtual ARGS...; nothing on standard error
  // but the note of a power cut asked for.
  Boots Boot(const std::vector<std::string>& args);

  // Every file's bytes through mtools, and fsck.fat's findings, taken now.
  void RecordFiles();
  void RecordFindings();
  // A copy of the image as it is now.
  void KeepImage();
  // Every recorded file (but the ignored one) reads back through mtools with
  // its old bytes, no file is lost or added, the marker is gone and fsck.fat
  // finds what it found before the boot.
  void ExpectFilesIntact(const std::string& ignored = "");
  void ExpectImageUnchanged();

  std::string FolderFile(const std::string& name) const;

  TempMachine machine_;

 private:
  std::map<std::string, std::string> files_;
  std::string findings_;
};

// The screen of a confirmed run on C: of a volume with these figures, the
// question answered by a key whose count-down stopped at `lastSecond`.
std::string ConfirmedRunScreen(int lastSecond, std::int64_t bytesPerCluster, std::int64_t clusters);
std::string Confirmation(const std::vector<int>& lastSecondShown);
// A run's screen up to its first stage title, and from there.
std::string UpToStages(const std::string& screen);
std::string StagesOf(const std::string& screen);

}  // namespace vhtest::e2e
