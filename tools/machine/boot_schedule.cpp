/*
 * Schedules a program to run at a machine folder's next boot. It writes a marker file on the
 * target drive through the machine's object namespace, then puts an entry for the program into
 * BootExecute. WriteMarker and DeleteMarker both go through OpenMarker, which opens and closes the
 * marker with the disposition and options they pass. ScheduleBootRun holds the machine for writing
 * before it writes the marker and changes the list.
 */
#include "boot_schedule.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "boot_execute.h"
#include "fs/file_system_driver.h"
#include "machine/object_namespace.h"
#include "ntfile.h"
#include "text/utf.h"

namespace vh::tool {
namespace {

std::u16string MarkerName(char letter) {
  return u"\\DosDevices\\" + std::u16string(1, static_cast<char16_t>(letter)) + u":\\" + std::u16string(kMarkerFile);
}

// Opens and closes the marker again: a marker opened for deletion on close goes then.
NTSTATUS OpenMarker(const std::filesystem::path& machineDir, char letter, ULONG disposition, ACCESS_MASK access,
                    ULONG options) {
  auto machine = Machine::Open(machineDir, MachineAccess::ReadOnly);
  ObjectNamespace names(machine->config(), KnownFileSystems());
  OpenRequest request;
  request.name = MarkerName(letter);
  request.access = access;
  request.disposition = disposition;
  request.attributes = FILE_ATTRIBUTE_NORMAL;
  request.options = options;
  std::shared_ptr<FileObject> file;
  ULONG_PTR information = 0;
  NTSTATUS status = names.OpenFile(request, file, information);
  // Closing at once is what lets FILE_DELETE_ON_CLOSE remove the file; the open status is returned
  // either way.
  if (file) file->Close();
  return status;
}

}  // namespace

void WriteMarker(const std::filesystem::path& machineDir, char letter) {
  // FILE_OVERWRITE_IF creates the marker or empties one that already exists.
  NTSTATUS status = OpenMarker(machineDir, letter, FILE_OVERWRITE_IF, GENERIC_WRITE, 0);
  if (NtError(status)) {
    char hex[16];
    // The status is shown as eight hexadecimal digits, padded with zeros.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
    throw std::runtime_error(std::string("cannot write the marker file on ") + letter + ": (status " + hex +
                             (status == STATUS_UNRECOGNIZED_VOLUME ? ", no known file system" : "") + ")");
  }
}

void DeleteMarker(const std::filesystem::path& machineDir, char letter) {
  // The status is ignored, so a marker that is already gone raises no error.
  OpenMarker(machineDir, letter, FILE_OPEN, DELETE, FILE_DELETE_ON_CLOSE);
}

std::vector<std::u16string> ScheduleBootRun(const std::filesystem::path& machineDir, char letter,
                                            const std::string& program, const std::vector<std::string>& words) {
  // The program "check", the letter 'D' and the words {"-f"} give the entry "check D: -f".
  std::u16string entry = Utf8ToUtf16(program) + u" " + static_cast<char16_t>(letter) + u":";
  for (const std::string& word : words) entry += u" " + Utf8ToUtf16(word);
  // Held for writing first: a machine another process writes gets neither marker nor entry.
  auto machine = Machine::Open(machineDir, MachineAccess::ReadWrite);
  // A marker that cannot be written throws before BootExecute changes.
  WriteMarker(machineDir, letter);
  // One entry per program: a new request replaces the program's old entry in place.
  std::vector<std::u16string> entries;
  // The first entry for the same program, compared without case, is replaced where it stands and
  // any later ones are dropped: [A 1, B, A 2] with a new A 3 becomes [A 3, B].
  bool placed = false;
  for (const auto& e : ReadBootExecute(*machine)) {
    if (!EqualsNoCase(EntryProgram(e), EntryProgram(entry))) {
      entries.push_back(e);
    } else if (!placed) {
      entries.push_back(entry);
      placed = true;
    }
  }
  // With no earlier entry for the program, the new one goes after all the others.
  if (!placed) entries.push_back(entry);
  WriteBootExecute(*machine, entries);
  // Returns the list exactly as it was written.
  return entries;
}

}  // namespace vh::tool
