// machine boot DIR [--clock real|virtual] [--keys SCRIPT | --no-keyboard] [--max-boots N]
//                  [--fault-at-write N [--fault fail|crash]]
// Plays the session manager: each boot starts the BootExecute entries whose
// program this build has, shows their screen as it comes, and boots again
// when a program restarts the machine, until a boot ends without a restart
// or a planned fault cuts the power. The volume writes the programs made are
// counted in the closing line and left in the machine folder's count file.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "boot_execute.h"
#include "child_process.h"
#include "machine/process.h"
#include "nt/ntdef.h"
#include "subcommands.h"
#include "text/utf.h"

namespace vh::tool {
namespace {

namespace fs = std::filesystem;

// How much of a refused entry the screen shows.
constexpr std::size_t kShownEntryStart = 40;

struct BootSettings {
  std::string clock;     // empty: the machine's own setting
  std::string keyboard;  // empty: the machine's own setting
  int maxBoots = 5;
  std::string faultAtWrite, fault;  // empty: the machine's own setting
};

enum class BootEnd { WentOn, Restarted, PowerCut };

// The boot-time programs this build has: executables beside this command.
fs::path FindProgram(const std::u16string& name) {
  fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(bin, ec)) {
    if (EqualsNoCase(Utf8ToUtf16(entry.path().filename().string()), name) && entry.is_regular_file() &&
        ::access(entry.path().c_str(), X_OK) == 0 && entry.path().filename() != "machine") {
      return entry.path();
    }
  }
  return {};
}

// Runs one program with the entry as its native command line; its exit status.
int RunEntry(const fs::path& program, const std::string& dir, const std::u16string& entry,
             const BootSettings& settings) {
  std::map<std::string, std::string> machineEnvironment = {{"VH_MACHINE", dir},
                                                           {"VH_COMMAND_LINE", Utf16ToUtf8(entry)}};
  if (!settings.clock.empty()) machineEnvironment["VH_CLOCK"] = settings.clock;
  if (!settings.keyboard.empty()) machineEnvironment["VH_KEYBOARD"] = settings.keyboard;
  if (!settings.faultAtWrite.empty()) machineEnvironment["VH_FAULT_AT_WRITE"] = settings.faultAtWrite;
  if (!settings.fault.empty()) machineEnvironment["VH_FAULT"] = settings.fault;
  tools::ChildRun run;
  run.program = program.string();
  run.arguments = {run.program};
  run.environment = tools::ChildEnvironment(machineEnvironment, "VH_");
  std::cout.flush();
  std::string error;
  std::optional<tools::ChildResult> ended = tools::RunChild(run, error);
  if (!ended) throw CommandError(error);
  return ended->exitStatus;
}

// One boot, and how it ended; the programs' volume writes are added to writes.
BootEnd Boot(int number, const std::string& dir, const BootSettings& settings, std::uint64_t& writes) {
  std::cout << "--- boot " << number << " ---\n";
  std::vector<std::u16string> entries;
  {
    auto machine = Machine::Open(dir, MachineAccess::ReadOnly);
    entries = ReadBootExecute(*machine);
  }
  for (const auto& entry : entries) {
    if (entry.size() > UNICODE_STRING_MAX_CHARS) {
      // The process parameters count the command line in 16 bits: a longer
      // entry would reach its program cut or empty.
      std::cout << "[" << Utf16ToUtf8(entry.substr(0, kShownEntryStart)) << "...] refused: " << entry.size()
                << " characters, more than the " << UNICODE_STRING_MAX_CHARS << " a command line holds\n";
      continue;
    }
    fs::path program = FindProgram(EntryProgram(entry));
    if (program.empty()) {
      std::cout << "[" << Utf16ToUtf8(entry) << "] skipped: not a program of this system\n";
      continue;
    }
    std::cout << "[" << Utf16ToUtf8(entry) << "]\n";
    ForgetVolumeWriteCount(dir);
    int status = RunEntry(program, dir, entry, settings);
    writes += ReadVolumeWriteCount(dir);
    if (status == kExitPowerCut) return BootEnd::PowerCut;
    if (status == kExitRestart) return BootEnd::Restarted;
    if (status == kExitPowerOff) throw CommandError(Utf16ToUtf8(EntryProgram(entry)) + " switched the machine off");
    if (status != 0) std::cout << "[" << Utf16ToUtf8(EntryProgram(entry)) << " ended with status " << status << "]\n";
  }
  return BootEnd::WentOn;
}

struct BootWords {
  std::string dir;
  std::optional<std::string> clock, keys, maxBoots, faultAtWrite, fault;
  bool noKeyboard = false;
};

BootSettings SettingsOf(const BootWords& words) {
  BootSettings settings;
  if (words.clock) {
    if (!ParseClockKind(*words.clock)) throw UsageError("--clock is real or virtual, not '" + *words.clock + "'");
    settings.clock = *words.clock;
  }
  if (words.keys && words.noKeyboard) throw UsageError("--keys and --no-keyboard exclude each other");
  if (words.keys) {
    settings.keyboard = "script:" + *words.keys;
    if (!ParseKeyboardSetting(settings.keyboard)) throw UsageError("bad key script '" + *words.keys + "'");
  }
  if (words.noKeyboard) settings.keyboard = "none";
  if (const auto& value = words.maxBoots) {
    if (value->empty() || value->size() > 3 || value->find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(*value) < 1) {
      throw UsageError("--max-boots takes a number from 1 to 999");
    }
    settings.maxBoots = std::stoi(*value);
  }
  if (const auto& value = words.faultAtWrite) {
    if (value->empty() || value->size() > 19 || value->find_first_not_of("0123456789") != std::string::npos) {
      throw UsageError("--fault-at-write takes the number of a volume write");
    }
    settings.faultAtWrite = *value;
  }
  if (words.fault) {
    if (!words.faultAtWrite) throw UsageError("--fault needs --fault-at-write");
    if (!ParseFaultKind(*words.fault)) throw UsageError("--fault is fail or crash, not '" + *words.fault + "'");
    settings.fault = *words.fault;
  }
  return settings;
}

int RunBoot(const BootWords& words) {
  BootSettings settings = SettingsOf(words);
  const std::string& dir = words.dir;
  Machine::Open(dir, MachineAccess::ReadOnly);  // refuses a folder that is not a machine

  std::vector<BootEnd> ends;
  std::uint64_t writes = 0;
  while (static_cast<int>(ends.size()) < settings.maxBoots) {
    ends.push_back(Boot(static_cast<int>(ends.size()) + 1, dir, settings, writes));
    if (ends.back() != BootEnd::Restarted) break;
  }
  std::cout << "--- " << ends.size() << (ends.size() == 1 ? " boot" : " boots") << ":";
  for (std::size_t i = 0; i < ends.size(); ++i) {
    std::cout << (i == 0 ? " " : ", ") << "boot " << i + 1
              << (ends[i] == BootEnd::Restarted ? " restarted"
                  : ends[i] == BootEnd::PowerCut ? " lost its power"
                                                 : " went on to the system");
  }
  if (writes > 0) std::cout << "; " << writes << (writes == 1 ? " volume write" : " volume writes");
  std::cout << " ---\n";
  RecordVolumeWriteCount(dir, writes);
  if (ends.back() == BootEnd::Restarted) {
    std::cerr << "machine: still restarting after " << settings.maxBoots << " boots; stopped\n";
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace

Subcommand AddBootCommand(CLI::App& machine) {
  CLI::App* boot = AddSubcommand(
      machine, "boot",
      "  machine boot DIR [--clock real|virtual] [--keys SCRIPT | --no-keyboard] [--max-boots N]\n"
      "                   SCRIPT: comma-separated [SECONDS s:]KEY, KEY y, n, esc or a letter;\n"
      "                   a KEY without a time is pressed when the program next waits for a key\n"
      "                   [--fault-at-write N [--fault fail|crash]]\n"
      "                   the Nth volume write of each program fails (the default) or cuts the\n"
      "                   power; the closing line and DIR/volume-writes count the writes made\n");
  auto words = std::make_shared<BootWords>();
  boot->add_option("DIR", words->dir)->required();
  boot->add_option("--clock", words->clock);
  boot->add_option("--keys", words->keys);
  boot->add_flag("--no-keyboard", words->noKeyboard);
  boot->add_option("--max-boots", words->maxBoots);
  boot->add_option("--fault-at-write", words->faultAtWrite);
  boot->add_option("--fault", words->fault);
  return {boot, [words] { return RunBoot(*words); }};
}

}  // namespace vh::tool
