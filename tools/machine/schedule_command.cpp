// machine schedule DIR X: PROGRAM [WORDS...]
// What the product's other components do to ask for a boot-time run: the
// marker file in the volume's root, and the program's entry in BootExecute.
#include <iostream>
#include <memory>

#include "boot_schedule.h"
#include "machine/machine.h"
#include "subcommands.h"
#include "text/utf.h"

namespace vh::tool {
namespace {

struct ScheduleWords {
  std::string dir, drive, program;
};

// words: the program's own words, untouched.
int RunSchedule(const ScheduleWords& what, const std::vector<std::string>& words) {
  auto letter = ParseDriveLetter(what.drive);
  if (!letter || what.drive.size() != 2) throw UsageError("'" + what.drive + "' is not a volume (X:)");
  {
    auto machine = Machine::Open(what.dir, MachineAccess::ReadOnly);
    const Drive* drive = machine->config().FindDrive(*letter);
    if (drive == nullptr || drive->kind != DriveKind::Volume) {
      throw CommandError(std::string("drive ") + *letter + ": is not a volume drive of this machine");
    }
  }
  std::vector<std::u16string> entries = ScheduleBootRun(what.dir, *letter, what.program, words);
  std::cout << "marker " << Utf16ToUtf8(kMarkerFile) << " written to " << *letter << ":\n"
            << "BootExecute:\n";
  for (const auto& e : entries) std::cout << "  " << Utf16ToUtf8(e) << "\n";
  return kExitDone;
}

}  // namespace

Subcommand AddScheduleCommand(CLI::App& machine) {
  CLI::App* schedule = AddSubcommand(
      machine, "schedule", "  machine schedule DIR X: PROGRAM [WORDS...]   marker file and BootExecute entry\n");
  auto what = std::make_shared<ScheduleWords>();
  schedule->add_option("DIR", what->dir)->required();
  schedule->add_option("X:", what->drive)->required();
  schedule->add_option("PROGRAM", what->program)->required();
  schedule->prefix_command();
  return {schedule, [what, schedule] { return RunSchedule(*what, schedule->remaining()); }};
}

}  // namespace vh::tool
