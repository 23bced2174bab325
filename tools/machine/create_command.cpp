// machine create DIR [--os nt4|nt5] [--drive X:=PATH ...] [--clock real|virtual]
//                    [--keyboard none|terminal|script:KEYS] [--computer-name NAME]
//                    [--administrator yes|no]
#include <iostream>
#include <memory>
#include <optional>

#include "machine/machine.h"
#include "subcommands.h"

namespace vh::tool {
namespace {

// "X:=PATH": the kind (folder or volume) is settled by Machine::Create.
Drive ParseDriveOption(const std::string& text, const MachineConfig& config) {
  // The split is at the first '=', so the path may itself contain '='; a missing '=' and an empty
  // path after it are both refused here.
  std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq + 1 == text.size()) {
    throw UsageError("--drive takes X:=PATH, not '" + text + "'");
  }
  auto letter = ParseDriveLetter(text.substr(0, eq));
  if (!letter) throw UsageError("'" + text.substr(0, eq) + "' is not a drive letter (A: to Z:)");
  // config holds only the drives parsed so far, so a letter given twice is caught on its second
  // use: "--drive C:=a --drive C:=b" fails at C:=b.
  if (config.FindDrive(*letter) != nullptr) {
    throw UsageError("drive " + std::string(1, *letter) + ": is given twice");
  }
  Drive drive;
  drive.letter = *letter;
  drive.path = text.substr(eq + 1);
  return drive;
}

// Filled in by CLI11 while the command line is parsed and read later by RunCreate; an optional
// left unset keeps MachineConfig's own default.
struct CreateWords {
  std::string dir;
  std::optional<std::string> os, clock, keyboard, computerName, administrator;
  std::vector<std::string> drives;
};

// Checks every value before any machine is made. Drives are parsed first, in the order given, so
// each is checked against the earlier ones.
MachineConfig ConfigOf(const CreateWords& words) {
  MachineConfig config;
  for (const std::string& drive : words.drives) config.drives.push_back(ParseDriveOption(drive, config));
  if (words.os) {
    auto os = ParseOsFlavour(*words.os);
    if (!os) throw UsageError("--os is nt4 or nt5, not '" + *words.os + "'");
    config.os = *os;
  }
  if (words.clock) {
    auto clock = ParseClockKind(*words.clock);
    if (!clock) throw UsageError("--clock is real or virtual, not '" + *words.clock + "'");
    config.clock = *clock;
  }
  if (words.keyboard) {
    auto keyboard = ParseKeyboardSetting(*words.keyboard);
    if (!keyboard) throw UsageError("--keyboard is none, terminal or script:KEYS, not '" + *words.keyboard + "'");
    config.keyboard = keyboard->kind;
    config.keyScript = keyboard->script;
  }
  if (words.computerName) {
    const std::string& name = *words.computerName;
    // size() counts UTF-8 bytes, so a name with non-ASCII characters reaches the 15 limit with
    // fewer characters; "my pc" is refused for its space.
    if (name.empty() || name.size() > 15 || name.find_first_of(" \t\\/:*?\"<>|") != std::string::npos) {
      throw UsageError("--computer-name is 1 to 15 characters without spaces or \\/:*?\"<>|, not '" + name + "'");
    }
    config.computerName = name;
  }
  // Only "yes" grants administrator rights; the option's IsMember check lets only yes or no get
  // this far.
  if (words.administrator) config.administrator = *words.administrator == "yes";
  return config;
}

// The machine is reopened read-only after Create, so the report shows the configuration as Create
// stored it, including the folder or volume kind it chose for each drive.
int RunCreate(const CreateWords& words) {
  MachineConfig config = ConfigOf(words);
  const std::string& dir = words.dir;
  Machine::Create(dir, config);

  auto machine = Machine::Open(dir, MachineAccess::ReadOnly);
  std::cout << "machine " << dir << " (" << (machine->config().os == OsFlavour::Nt4 ? "nt4" : "nt5") << ")\n";
  for (const Drive& d : machine->config().drives) {
    std::cout << "  " << d.letter << ": " << (d.kind == DriveKind::Folder ? "folder " : "volume ") << d.path << "\n";
  }
  return kExitDone;
}

}  // namespace

Subcommand AddCreateCommand(CLI::App& machine) {
  CLI::App* create =
      AddSubcommand(machine, "create",
                    "  machine create DIR [--os nt4|nt5] [--drive X:=PATH ...] [--clock real|virtual]\n"
                    "                     [--keyboard none|terminal|script:KEYS] [--computer-name NAME]\n"
                    "                     [--administrator yes|no]\n"
                    "      a new machine; PATH is a folder (folder drive) or an image file or block\n"
                    "      device (volume drive); without an A: drive, A: is the folder DIR/a; its user is\n"
                    "      an administrator unless --administrator no\n");
  // The words live in a shared pointer, so the option bindings and the run callback refer to the
  // same object after this function returns.
  auto words = std::make_shared<CreateWords>();
  create->add_option("DIR", words->dir)->required();
  create->add_option("--os", words->os);
  // allow_extra_args(false) makes each --drive take exactly one value, so several drives need the
  // option repeated.
  create->add_option("--drive", words->drives)->allow_extra_args(false);
  create->add_option("--clock", words->clock);
  create->add_option("--keyboard", words->keyboard);
  create->add_option("--computer-name", words->computerName);
  create->add_option("--administrator", words->administrator)->check(CLI::IsMember({"yes", "no"}));
  // Parsing only fills *words; the callback runs later, when main finds this subcommand parsed.
  return {create, [words] { return RunCreate(*words); }};
}

}  // namespace vh::tool
