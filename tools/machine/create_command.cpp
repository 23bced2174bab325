// machine create DIR [--os nt4|nt5] [--drive X:=PATH ...] [--clock real|virtual]
//                    [--keyboard none|terminal|script:KEYS]
#include <iostream>

#include "machine/machine.h"
#include "subcommands.h"

namespace vh::tool {
namespace {

// "X:=PATH": the kind (folder or volume) is settled by Machine::Create.
Drive ParseDriveOption(const std::string& text, const MachineConfig& config) {
  std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq + 1 == text.size()) {
    throw UsageError("--drive takes X:=PATH, not '" + text + "'");
  }
  auto letter = ParseDriveLetter(text.substr(0, eq));
  if (!letter) throw UsageError("'" + text.substr(0, eq) + "' is not a drive letter (A: to Z:)");
  if (config.FindDrive(*letter) != nullptr) {
    throw UsageError("drive " + std::string(1, *letter) + ": is given twice");
  }
  Drive drive;
  drive.letter = *letter;
  drive.path = text.substr(eq + 1);
  return drive;
}

void ApplyOption(MachineConfig& config, const std::string& name, const std::string& value) {
  if (name == "--drive") {
    config.drives.push_back(ParseDriveOption(value, config));
  } else if (name == "--os") {
    auto os = ParseOsFlavour(value);
    if (!os) throw UsageError("--os is nt4 or nt5, not '" + value + "'");
    config.os = *os;
  } else if (name == "--clock") {
    auto clock = ParseClockKind(value);
    if (!clock) throw UsageError("--clock is real or virtual, not '" + value + "'");
    config.clock = *clock;
  } else {
    auto keyboard = ParseKeyboardSetting(value);
    if (!keyboard) throw UsageError("--keyboard is none, terminal or script:KEYS, not '" + value + "'");
    config.keyboard = keyboard->kind;
    config.keyScript = keyboard->script;
  }
}

int RunCreate(const Args& args) {
  OptionWords words = SplitOptions(args, {"--os", "--drive", "--clock", "--keyboard"});
  if (words.positional.size() != 1) throw UsageError("create takes one machine folder");
  MachineConfig config;
  for (const auto& [name, value] : words.options) ApplyOption(config, name, value);
  const std::string& dir = words.positional[0];
  Machine::Create(dir, config);

  auto machine = Machine::Open(dir, MachineAccess::ReadOnly);
  std::cout << "machine " << dir << " (" << (machine->config().os == OsFlavour::Nt4 ? "nt4" : "nt5") << ")\n";
  for (const Drive& d : machine->config().drives) {
    std::cout << "  " << d.letter << ": " << (d.kind == DriveKind::Folder ? "folder " : "volume ") << d.path << "\n";
  }
  return kExitDone;
}

}  // namespace

const Subcommand kCreateCommand{
    "create",
    "  machine create DIR [--os nt4|nt5] [--drive X:=PATH ...] [--clock real|virtual]\n"
    "                     [--keyboard none|terminal|script:KEYS]\n"
    "      a new machine; PATH is a folder (folder drive) or an image file or block\n"
    "      device (volume drive); without an A: drive, A: is the folder DIR/a\n",
    RunCreate};

}  // namespace vh::tool
