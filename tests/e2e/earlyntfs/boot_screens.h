// What the boot screen must show, built from the catalogue texts the
// program must carry, and the screens of a `machine boot` output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntfs_image_facts.h"
#include "wintypes.h"

namespace vhtest::e2e {

// The catalogue text, as UTF-8.
std::string Text(ULONG id);
// The catalogue text with its one conversion filled in: a number shown as
// its low 32 bits, or a text for %s and %c.
std::string Format(ULONG id, std::int64_t number);
std::string Format(ULONG id, const std::string& text);

// The second banner line, whose wording is the program's own.
inline const std::string kSecondBannerLine = "Copyright (c) 2001 Brackmoor. All rights reserved.\n\n";
// The echo line of the option that accepts NTFS 3.x volumes.
inline const std::string kNtfs3Echo = "NTFS 3.x volumes accepted...\n";

// The confirmation question on drive C: with one count-down per question:
// the seconds shown, from 10 down to the last one shown before the answer.
std::string Confirmation(const std::vector<int>& lastSecondShown);
// The note shown when the keyboard cannot be used, after the failed open.
std::string KeyboardNote();
// The volume data table of drive C:.
std::string VolumeDataTable(const VolumeTable& t);
// The notice that Esc stops the run.
std::string EscNotice();

// One `machine boot` run: the screen of the EarlyNtfs entry in each boot
// (empty when the boot did not start it) and the closing summary line.
struct Boots {
  int exitStatus = -1;
  std::string output;
  std::vector<std::string> screens;
  std::string summary;
};
Boots SplitBoots(int exitStatus, const std::string& output);

inline const std::string kRestartedOnce = "--- 2 boots: boot 1 restarted, boot 2 went on to the system ---";
inline const std::string kWentOn = "--- 1 boot: boot 1 went on to the system ---";

}  // namespace vhtest::e2e
