// machine eventlog DIR [--source NAME]
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "machine/event_log.h"
#include "machine/machine.h"
#include "subcommands.h"

namespace vh::tool {
namespace {

struct EventLogWords {
  std::string dir;
  std::optional<std::string> source;
};

// Prints the record's header line, then each of its texts indented four spaces. A newline inside a
// text is also followed by four spaces, so multi-line texts stay indented. Binary data is only
// counted, never printed.
void Show(const EventRecord& r) {
  char id[16];
  // The identifier is printed as eight uppercase hex digits, for example 0x0000001F; the 11
  // characters and the terminator fit in the buffer.
  std::snprintf(id, sizeof id, "0x%08X", r.id);
  std::cout << r.number << "  " << UtcTimeText(r.time) << "  " << EventTypeName(r.type) << "  " << r.source
            << "  event " << id << "  category " << r.category << "  on " << r.computer;
  if (!r.user.empty()) std::cout << "  user " << r.user;
  std::cout << "\n";
  for (const std::string& s : r.strings) {
    std::string indented = "    ";
    for (char c : s) indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
    std::cout << indented << "\n";
  }
  if (!r.data.empty()) std::cout << "    (" << r.data.size() << " bytes of data)\n";
}

// Records are printed in the order Read returns them. With --source, only records whose source
// matches exactly, case included, are shown. "no events" is printed when none pass the filter or
// the log is empty.
int RunEventLog(const EventLogWords& words) {
  auto machine = Machine::Open(words.dir, MachineAccess::ReadOnly);
  std::size_t shown = 0;
  for (const EventRecord& record : EventLog(machine->dir()).Read()) {
    if (words.source && record.source != *words.source) continue;
    Show(record);
    ++shown;
  }
  if (shown == 0) std::cout << "no events\n";
  return kExitDone;
}

}  // namespace

Subcommand AddEventLogCommand(CLI::App& machine) {
  CLI::App* eventlog =
      AddSubcommand(machine, "eventlog",
                    "  machine eventlog DIR [--source NAME]\n"
                    "      the application event log, oldest event first: number, time, type, source,\n"
                    "      event identifier, category and computer, then each of its texts\n");
  auto words = std::make_shared<EventLogWords>();
  eventlog->add_option("DIR", words->dir)->required();
  eventlog->add_option("--source", words->source);
  return {eventlog, [words] { return RunEventLog(*words); }};
}

}  // namespace vh::tool
