/*
 * Reads and writes machine.ini, a line-based file with a [machine] section of identity, clock,
 * keyboard, heap and fault settings and a [drives] section. ParseMachineConfig trims each line,
 * tracks the current section and hands each name = value pair to ParseMachineSetting or
 * ParseDriveSetting. Every error is raised as a MachineError that names the source and line. Drive
 * settings may come in any order: DriveFor creates a drive entry the first time a letter is seen,
 * and a final check rejects drives that never received a path. SerializeMachineConfig writes the
 * same format back and leaves out drive attributes that still hold their defaults.
 */
#include "machine/machine_config.h"

#include <cctype>
#include <sstream>

#include "machine/machine_error.h"

namespace vh {
namespace {

// One hour in microseconds: 3,600 seconds times 1,000,000.
constexpr std::uint64_t kMaxAccessMicroseconds = 3'600'000'000;

struct DriveTypeName_ {
  DriveType type;
  const char* name;
};
// One table gives both the text for a DriveType and the DriveType for a text, so the two
// directions cannot disagree.
constexpr DriveTypeName_ kDriveTypes[] = {{DriveType::Fixed, "fixed"},
                                          {DriveType::Removable, "removable"},
                                          {DriveType::CdRom, "cdrom"},
                                          {DriveType::RamDisk, "ramdisk"},
                                          {DriveType::Remote, "remote"}};

// Carriage returns are stripped too, so files with CRLF line ends parse the same. For example, "
// a b \r" becomes "a b", and a string of blanks only becomes "".
std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A whole number of at most 19 digits, so that it fits 64 bits.
bool ParseCount(const std::string& v, std::uint64_t& out) {
  // The largest 19-digit number, 9,999,999,999,999,999,999, is below 2^64 (about 1.8e19), so
  // stoull cannot throw once these checks pass. Signs, blanks and the empty string are refused.
  if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoull(v);
  return true;
}

bool ParseYesNo(const std::string& v, bool& out) {
  // Case does not matter: "Yes", "TRUE" and "1" all mean true. On any other word, out is left as
  // it was.
  std::string l = Lower(v);
  if (l == "yes" || l == "true" || l == "1") {
    out = true;
    return true;
  }
  if (l == "no" || l == "false" || l == "0") {
    out = false;
    return true;
  }
  return false;
}

// A setting such as "D:.type" may come before "D: = ...". This entry then starts with an empty
// path, which ParseMachineConfig refuses at the end if no path line follows. A letter seen again
// reuses its entry, so a later line overrides an earlier one.
Drive& DriveFor(MachineConfig& config, char letter) {
  for (auto& d : config.drives) {
    if (d.letter == letter) return d;
  }
  config.drives.push_back(Drive{letter, DriveKind::Volume, "", DriveType::Fixed, 512});
  return config.drives.back();
}

void ParseMachineSetting(MachineConfig& c, const std::string& key, const std::string& value,
                         const std::string& where) {
  // The caller lowers the key but not the value, so the computer name keeps its case.
  if (key == "computer-name") {
    c.computerName = value;
  } else if (key == "administrator") {
    if (!ParseYesNo(value, c.administrator)) throw MachineError(where + ": administrator is yes or no");
  } else if (key == "os") {
    auto os = ParseOsFlavour(value);
    if (!os) throw MachineError(where + ": os is nt4 or nt5");
    c.os = *os;
  } else if (key == "clock") {
    auto clock = ParseClockKind(value);
    if (!clock) throw MachineError(where + ": clock is real or virtual");
    c.clock = *clock;
  } else if (key == "keyboard") {
    auto keyboard = ParseKeyboardSetting(value);
    if (!keyboard) throw MachineError(where + ": keyboard is none, terminal, script:KEYS or script-input");
    // The script comes from ParseKeyboardSetting, which keeps the case of the text after
    // "script:".
    c.keyboard = keyboard->kind;
    c.keyScript = keyboard->script;
  } else if (key == "heap-limit") {
    if (!ParseCount(value, c.heapLimit)) throw MachineError(where + ": heap-limit is a number of bytes");
  } else if (key == "fault-at-write") {
    if (!ParseCount(value, c.fault.atWrite)) {
      throw MachineError(where + ": fault-at-write is the number of a volume write, 0 for none");
    }
  } else if (key == "fault") {
    auto kind = ParseFaultKind(value);
    if (!kind) throw MachineError(where + ": fault is fail or crash");
    c.fault.kind = *kind;
  } else {
    throw MachineError(where + ": unknown setting '" + key + "'");
  }
}

void ParseDriveSetting(MachineConfig& c, const std::string& key, const std::string& value,
                       const std::string& where) {
  // Drive keys are not lowered: the letter is case-insensitive through ParseDriveLetter, but the
  // attribute after the dot must be lower case. For example, "D:.sector-size" gives dot 2, letter
  // 'D' and attribute "sector-size". A key with no dot is the letter alone and sets the drive's
  // kind and path.
  std::size_t dot = key.find('.');
  auto letter = ParseDriveLetter(key.substr(0, dot));
  if (!letter) throw MachineError(where + ": '" + key.substr(0, dot) + "' is not a drive letter");
  Drive& d = DriveFor(c, *letter);
  if (dot == std::string::npos) {
    // Only the first space separates kind from path, so a path may contain spaces. For example,
    // "folder /srv/my disk" gives kind "folder" and path "/srv/my disk".
    std::size_t space = value.find(' ');
    std::string kind = value.substr(0, space);
    std::string path = space == std::string::npos ? "" : Trim(value.substr(space + 1));
    if ((kind != "volume" && kind != "folder") || path.empty()) {
      throw MachineError(where + ": a drive is 'volume PATH' or 'folder PATH'");
    }
    d.kind = kind == "volume" ? DriveKind::Volume : DriveKind::Folder;
    d.path = path;
    return;
  }
  std::string attribute = key.substr(dot + 1);
  if (attribute == "type") {
    auto type = ParseDriveType(value);
    if (!type) throw MachineError(where + ": drive type is fixed, removable, cdrom, ramdisk or remote");
    d.type = *type;
  } else if (attribute == "sector-size") {
    // Exact text comparison, so "0512" or "512 " is refused. That also makes the stoul below
    // unable to fail.
    if (value != "512" && value != "1024" && value != "2048" && value != "4096") {
      throw MachineError(where + ": sector-size is 512, 1024, 2048 or 4096");
    }
    d.sectorSize = static_cast<std::uint32_t>(std::stoul(value));
  } else if (attribute == "access-time") {
    // At most an hour, so that no read's cost can overflow the clock.
    if (!ParseCount(value, d.accessMicroseconds) || d.accessMicroseconds > kMaxAccessMicroseconds) {
      throw MachineError(where + ": access-time is a number of microseconds, at most 3600000000");
    }
  } else if (attribute == "transfer-rate") {
    if (!ParseCount(value, d.transferBytesPerSecond)) {
      throw MachineError(where + ": transfer-rate is a number of bytes per second");
    }
  } else {
    throw MachineError(where + ": unknown drive setting '" + attribute + "'");
  }
}

}  // namespace

const Drive* MachineConfig::FindDrive(char letter) const {
  // Lookup ignores case: 'c' finds the drive stored as 'C'.
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const auto& d : drives) {
    if (d.letter == upper) return &d;
  }
  return nullptr;
}

std::optional<char> ParseDriveLetter(const std::string& text) {
  // Accepts "C", "c" or "C:". Refuses "CC", "C:\\" and the empty string.
  if (text.empty() || text.size() > 2 || (text.size() == 2 && text[1] != ':')) return std::nullopt;
  auto c = static_cast<unsigned char>(text[0]);
  // Bytes above 0x7F are refused even where the locale counts them as letters, so only A-Z and a-z
  // pass.
  if (!std::isalpha(c) || c > 0x7F) return std::nullopt;
  return static_cast<char>(std::toupper(c));
}

std::optional<OsFlavour> ParseOsFlavour(const std::string& text) {
  std::string l = Lower(text);
  if (l == "nt4") return OsFlavour::Nt4;
  if (l == "nt5") return OsFlavour::Nt5;
  return std::nullopt;
}

std::optional<ClockKind> ParseClockKind(const std::string& text) {
  std::string l = Lower(text);
  if (l == "real") return ClockKind::Real;
  if (l == "virtual") return ClockKind::Virtual;
  return std::nullopt;
}

std::optional<KeyboardSetting> ParseKeyboardSetting(const std::string& text) {
  std::string l = Lower(text);
  if (l == "none") return KeyboardSetting{KeyboardKind::None, ""};
  if (l == "terminal") return KeyboardSetting{KeyboardKind::Terminal, ""};
  // The prefix is matched on the lowered text, but the script is cut from the original text so
  // that its case is kept. "script:" with nothing after it gives Script with an empty script.
  // "script-input" does not start with "script:", so it falls through to the next test.
  if (l.rfind("script:", 0) == 0) return KeyboardSetting{KeyboardKind::Script, text.substr(7)};
  if (l == "script-input") return KeyboardSetting{KeyboardKind::ScriptInput, ""};
  return std::nullopt;
}

const char* DriveTypeName(DriveType type) {
  for (const auto& t : kDriveTypes) {
    if (t.type == type) return t.name;
  }
  // Every DriveType value is in kDriveTypes, so this fallback is reached only for a value outside
  // the enum.
  return "fixed";
}

std::optional<DriveType> ParseDriveType(const std::string& text) {
  for (const auto& t : kDriveTypes) {
    if (Lower(text) == t.name) return t.type;
  }
  return std::nullopt;
}

MachineConfig ParseMachineConfig(const std::string& text, const std::string& source) {
  MachineConfig config;
  std::istringstream in(text);
  std::string raw;
  std::string section;
  // Line numbers start at 1 and count blank and comment lines, so error messages point at the real
  // line of the file.
  std::size_t number = 0;
  while (std::getline(in, raw)) {
    ++number;
    std::string where = source + " line " + std::to_string(number);
    // Comments are whole lines, so a path or key script may hold a ';'.
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // The text between the brackets is not trimmed, so "[ drives ]" is an unknown section.
      if (line.back() != ']') throw MachineError(where + ": section line without closing ']'");
      section = line.substr(1, line.size() - 2);
      if (section != "machine" && section != "drives") {
        throw MachineError(where + ": unknown section [" + section + "]");
      }
      continue;
    }
    std::size_t eq = line.find('=');
    // A pair before the first section line is refused, as is a line with no '='.
    if (eq == std::string::npos || section.empty()) throw MachineError(where + ": expected 'name = value'");
    // Only the first '=' splits the line, so a value may itself contain '='.
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (section == "machine") {
      // Setting names in [machine] ignore case. Drive keys keep their case for ParseDriveSetting.
      ParseMachineSetting(config, Lower(key), value, where);
    } else {
      ParseDriveSetting(config, key, value, where);
    }
  }
  // This check runs once all lines have been read, because a drive's path line may come after its
  // attributes.
  for (const auto& d : config.drives) {
    if (d.path.empty()) {
      throw MachineError(source + ": drive " + std::string(1, d.letter) + ": has settings but no path");
    }
  }
  return config;
}

std::string SerializeMachineConfig(const MachineConfig& c) {
  std::ostringstream out;
  out << "; Machine settings. keyboard: none | terminal | script:KEYS; clock: real | virtual\n"
      << "[machine]\n"
      << "computer-name = " << c.computerName << "\n"
      << "administrator = " << (c.administrator ? "yes" : "no") << "\n"
      << "os = " << (c.os == OsFlavour::Nt4 ? "nt4" : "nt5") << "\n"
      << "clock = " << (c.clock == ClockKind::Real ? "real" : "virtual") << "\n"
      << "keyboard = "
      << (c.keyboard == KeyboardKind::None          ? "none"
          : c.keyboard == KeyboardKind::Terminal    ? "terminal"
          : c.keyboard == KeyboardKind::ScriptInput ? "script-input"
                                                    : "script:" + c.keyScript)
      << "\n"
      << "heap-limit = " << c.heapLimit << "\n";
  // fault-at-write 0 means no fault, so both fault lines are written only when a write is chosen.
  if (c.fault.atWrite != 0) {
    out << "fault-at-write = " << c.fault.atWrite << "\n"
        << "fault = " << FaultKindName(c.fault.kind) << "\n";
  }
  out << "\n"
      << "; Drives: 'X: = volume IMAGE' or 'X: = folder DIR'; X:.type, X:.sector-size,\n"
      << "; X:.access-time (microseconds a read) and X:.transfer-rate (bytes a second) on the virtual clock\n"
      << "[drives]\n";
  // The kind-and-path line is always written. Attributes equal to the defaults DriveFor starts
  // with (fixed, 512, 0, 0) are left out, so reading the file back gives the same values.
  for (const auto& d : c.drives) {
    out << d.letter << ": = " << (d.kind == DriveKind::Volume ? "volume " : "folder ") << d.path << "\n";
    if (d.type != DriveType::Fixed) out << d.letter << ":.type = " << DriveTypeName(d.type) << "\n";
    if (d.sectorSize != 512) out << d.letter << ":.sector-size = " << d.sectorSize << "\n";
    if (d.accessMicroseconds != 0) out << d.letter << ":.access-time = " << d.accessMicroseconds << "\n";
    if (d.transferBytesPerSecond != 0) out << d.letter << ":.transfer-rate = " << d.transferBytesPerSecond << "\n";
  }
  return out.str();
}

}  // namespace vh
