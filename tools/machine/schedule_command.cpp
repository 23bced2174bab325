// machine schedule DIR X: PROGRAM [WORDS...]
// What the product's other components do to ask for a boot-time run: the
// marker file in the volume's root, and the program's entry in BootExecute.
#include <cstdio>
#include <iostream>
#include <memory>

#include "boot_execute.h"
#include "fs/file_system_driver.h"
#include "machine/object_namespace.h"
#include "ntfile.h"
#include "subcommands.h"
#include "text/utf.h"

namespace vh::tool {
namespace {

constexpr std::u16string_view kMarkerFile = u"Zudozeze.dat";

void WriteMarker(const MachineConfig& config, char letter) {
  ObjectNamespace names(config, KnownFileSystems());
  OpenRequest request;
  request.name = u"\\DosDevices\\" + std::u16string(1, static_cast<char16_t>(letter)) + u":\\" +
                 std::u16string(kMarkerFile);
  request.access = GENERIC_WRITE;
  request.disposition = FILE_OVERWRITE_IF;
  request.attributes = FILE_ATTRIBUTE_NORMAL;
  std::shared_ptr<FileObject> file;
  ULONG_PTR information = 0;
  NTSTATUS status = names.OpenFile(request, file, information);
  if (NtError(status)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
    throw CommandError(std::string("cannot write the marker file on ") + letter + ": (status " + hex +
                       (status == STATUS_UNRECOGNIZED_VOLUME ? ", no known file system" : "") + ")");
  }
}

struct ScheduleWords {
  std::string dir, drive, program;
};

// words: the program's own words, untouched.
int RunSchedule(const ScheduleWords& what, const std::vector<std::string>& words) {
  auto letter = ParseDriveLetter(what.drive);
  if (!letter || what.drive.size() != 2) throw UsageError("'" + what.drive + "' is not a volume (X:)");
  auto machine = Machine::Open(what.dir, MachineAccess::ReadWrite);
  const Drive* drive = machine->config().FindDrive(*letter);
  if (drive == nullptr || drive->kind != DriveKind::Volume) {
    throw CommandError(std::string("drive ") + *letter + ": is not a volume drive of this machine");
  }
  std::u16string entry = Utf8ToUtf16(what.program) + u" " + static_cast<char16_t>(*letter) + u":";
  for (const std::string& word : words) entry += u" " + Utf8ToUtf16(word);

  WriteMarker(machine->config(), *letter);
  // One entry per program: a new request replaces the program's old entry in place.
  std::vector<std::u16string> entries;
  bool placed = false;
  for (const auto& e : ReadBootExecute(*machine)) {
    if (!EqualsNoCase(EntryProgram(e), EntryProgram(entry))) {
      entries.push_back(e);
    } else if (!placed) {
      entries.push_back(entry);
      placed = true;
    }
  }
  if (!placed) entries.push_back(entry);
  WriteBootExecute(*machine, entries);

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
