// machine: makes machine folders and shows and edits what their programs see.
#include <iostream>

#include "subcommands.h"

int main(int argc, char** argv) {
  using namespace vh::tool;
  auto machine = NewTool("machine", "");
  const std::vector<Subcommand> subcommands = {
      AddCreateCommand(*machine), AddRegCommand(*machine),   AddScheduleCommand(*machine), AddBootCommand(*machine),
      AddRunCommand(*machine),    AddEventCommand(*machine), AddEventLogCommand(*machine), AddServiceCommand(*machine)};
  std::string usage = "usage: machine SUBCOMMAND DIR ...\n";
  // Each subcommand's description holds its synopsis lines, so the overall usage is their
  // concatenation in table order.
  for (const Subcommand& command : subcommands) usage += command.app->get_description();
  usage +=
      "  machine help, machine [SUBCOMMAND] --help, machine --version\n"
      "exit status: 0 done, 1 failed, 2 wrong command line\n";
  machine->description(usage);
  const CLI::App* help = machine->add_subcommand("help", usage);
  // With no words at all, the usage goes to standard error and the status is 2.
  if (argc < 2) {
    std::cerr << usage;
    return kExitBadUsage;
  }
  if (auto done = ParseCommandLine(*machine, argc, argv)) return *done;
  try {
    // The first parsed subcommand in table order runs. A UsageError it throws is reported as a
    // wrong command line (status 2); any other exception is reported as a failure (status 1).
    for (const Subcommand& command : subcommands) {
      if (command.app->parsed()) return command.run();
    }
  } catch (const UsageError& e) {
    return ReportUsageError(*machine, e.what());
  } catch (const std::exception& e) {
    std::cerr << "machine: " << e.what() << "\n";
    return kExitFailed;
  }
  // help is reached only when no listed subcommand was parsed. It prints the same usage text, but
  // to standard output and with status 0.
  if (help->parsed()) {
    std::cout << usage;
    return kExitDone;
  }
  return ReportUsageError(*machine, "no subcommand given");
}
