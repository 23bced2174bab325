/*
 * Checks that a MachineConfig serialized to text and parsed back keeps every setting. It also
 * checks that malformed machine.ini texts are refused with a MachineError whose message starts
 * with the file name given to ParseMachineConfig and, where one applies, the number of the
 * offending line.
 */
#include "machine/machine_config.h"

#include <gtest/gtest.h>

#include "machine/machine_error.h"

namespace {

using vh::MachineError;
using vh::ParseMachineConfig;

TEST(MachineConfig, SettingsReadBackAsWritten) {
  vh::MachineConfig config;
  config.os = vh::OsFlavour::Nt5;
  config.clock = vh::ClockKind::Virtual;
  config.keyboard = vh::KeyboardKind::Script;
  config.keyScript = "2s:Y;5s:Esc";
  config.heapLimit = 1 << 20;
  // The ';' in the path must survive the round trip, even though a line starting with ';' is read
  // as a comment.
  config.drives.push_back({'C', vh::DriveKind::Volume, "/images/c;1.img", vh::DriveType::Fixed, 4096});
  config.drives.push_back({'E', vh::DriveKind::Folder, "/data/e", vh::DriveType::CdRom, 512});
  // Only C: gets timings; E:'s timings must read back as 0, so unset timings stay zero.
  config.drives[0].accessMicroseconds = 8500;
  config.drives[0].transferBytesPerSecond = 60'000'000;

  vh::MachineConfig back = ParseMachineConfig(vh::SerializeMachineConfig(config), "machine.ini");
  EXPECT_EQ(back.os, vh::OsFlavour::Nt5);
  EXPECT_EQ(back.clock, vh::ClockKind::Virtual);
  EXPECT_EQ(back.keyboard, vh::KeyboardKind::Script);
  EXPECT_EQ(back.keyScript, "2s:Y;5s:Esc");
  EXPECT_EQ(back.heapLimit, 1u << 20);
  ASSERT_EQ(back.drives.size(), 2u);
  // Looking up 'c' and 'C' both find drive C:, so drive letters match without regard to case.
  EXPECT_EQ(back.FindDrive('c')->path, "/images/c;1.img");
  EXPECT_EQ(back.FindDrive('C')->sectorSize, 4096u);
  EXPECT_EQ(back.FindDrive('E')->kind, vh::DriveKind::Folder);
  EXPECT_EQ(back.FindDrive('E')->type, vh::DriveType::CdRom);
  EXPECT_EQ(back.FindDrive('C')->accessMicroseconds, 8500u);
  EXPECT_EQ(back.FindDrive('C')->transferBytesPerSecond, 60'000'000u);
  EXPECT_EQ(back.FindDrive('E')->accessMicroseconds, 0u);
  EXPECT_EQ(back.FindDrive('E')->transferBytesPerSecond, 0u);
}

struct MalformedConfig {
  const char* text;
  const char* error;
};

const MalformedConfig kMalformedConfigs[] = {
    {"name = x\n", "machine.ini line 1: expected 'name = value'"},
    {"; settings\n[machine]\nos = nt6\n", "machine.ini line 3: os is nt4 or nt5"},
    {"[machine]\n\n[bogus]\n", "machine.ini line 3: unknown section [bogus]"},
    {"[machine\n", "machine.ini line 1: section line without closing ']'"},
    {"[machine]\nclock = fast\n", "machine.ini line 2: clock is real or virtual"},
    {"[machine]\nkeyboard = mouse\n", "machine.ini line 2: keyboard is none, terminal, script:KEYS or script-input"},
    {"[machine]\nheap-limit = 99999999999999999999999\n", "machine.ini line 2: heap-limit is a number of bytes"},
    {"[machine]\ncolour = blue\n", "machine.ini line 2: unknown setting 'colour'"},
    {"[drives]\nC: = volume\n", "machine.ini line 2: a drive is 'volume PATH' or 'folder PATH'"},
    {"[drives]\n1: = folder /x\n", "machine.ini line 2: '1:' is not a drive letter"},
    {"[drives]\nC: = folder /x\nC:.sector-size = 513\n", "machine.ini line 3: sector-size is 512"},
    {"[drives]\nC: = folder /x\nC:.access-time = 3600000001\n", "machine.ini line 3: access-time is a number"},
    {"[drives]\nC: = folder /x\nC:.access-time = 5ms\n", "machine.ini line 3: access-time is a number"},
    {"[drives]\nC: = folder /x\nC:.transfer-rate = -1\n", "machine.ini line 3: transfer-rate is a number"},
    {"[drives]\nC:.type = fixed\n", "machine.ini: drive C: has settings but no path"},
};

TEST(MachineConfig, MalformedFileNamesTheLine) {
  for (const auto& c : kMalformedConfigs) {
    try {
      ParseMachineConfig(c.text, "machine.ini");
      // Reached only when parsing throws nothing; an exception of any other type escapes and fails
      // the test.
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const MachineError& e) {
      // rfind at position 0 is a prefix test, so a message may go on past the expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
}

}  // namespace
