// The settings of a machine folder (file machine.ini): identity, clock,
// keyboard source and the drive map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/volume_write_faults.h"

namespace vh {

enum class DriveKind { Volume, Folder };
enum class DriveType { Fixed, Removable, CdRom, RamDisk, Remote };
enum class ClockKind { Real, Virtual };
enum class KeyboardKind { None, Terminal, Script, ScriptInput };
enum class OsFlavour { Nt4, Nt5 };

struct Drive {
  char letter = 'C';  // upper case
  DriveKind kind = DriveKind::Volume;
  std::string path;  // image file or block device; host folder for folder drives
  DriveType type = DriveType::Fixed;
  std::uint32_t sectorSize = 512;
  // What a read of the volume device costs on the virtual clock: an access
  // time for every read and a transfer time for every byte. 0: no cost.
  std::uint64_t accessMicroseconds = 0;
  std::uint64_t transferBytesPerSecond = 0;
};

struct MachineConfig {
  std::string computerName = "VARNHOLT-PC";
  bool administrator = true;
  OsFlavour os = OsFlavour::Nt4;
  ClockKind clock = ClockKind::Real;
  KeyboardKind keyboard = KeyboardKind::Terminal;
  std::string keyScript;           // the key script, for KeyboardKind::Script
  std::uint64_t heapLimit = 0;     // bytes a process heap may hold; 0 means no limit
  FaultPlan fault;                 // a volume write to interrupt on purpose
  std::vector<Drive> drives;

  const Drive* FindDrive(char letter) const;
};

// Parses and writes machine.ini. Errors raise MachineError with the line.
MachineConfig ParseMachineConfig(const std::string& text, const std::string& source);
std::string SerializeMachineConfig(const MachineConfig& config);

// "C:", "c" or "C" -> 'C'; nothing for anything that is not a letter A-Z.
std::optional<char> ParseDriveLetter(const std::string& text);

// The setting words, any case: "nt4" | "nt5", "real" | "virtual",
// "none" | "terminal" | "script:KEYS" | "script-input". Nothing for any other word.
std::optional<OsFlavour> ParseOsFlavour(const std::string& text);
std::optional<ClockKind> ParseClockKind(const std::string& text);
struct KeyboardSetting {
  KeyboardKind kind;
  std::string script;
};
std::optional<KeyboardSetting> ParseKeyboardSetting(const std::string& text);

const char* DriveTypeName(DriveType type);
std::optional<DriveType> ParseDriveType(const std::string& text);

}  // namespace vh
