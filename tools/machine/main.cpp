// machine: makes machine folders and shows and edits what their programs see.
#include <iostream>

#include "command_line.h"
#include "subcommands.h"

namespace {

using vh::tool::Subcommand;

constexpr const Subcommand* kSubcommands[] = {&vh::tool::kCreateCommand, &vh::tool::kRegCommand,
                                                &vh::tool::kScheduleCommand, &vh::tool::kBootCommand,
                                                &vh::tool::kRunCommand, &vh::tool::kEventCommand};

void PrintUsage(std::ostream& out) {
  out << "usage: machine SUBCOMMAND DIR ...\n";
  for (const Subcommand* command : kSubcommands) out << command->usage;
  out << "  machine help\n"
      << "exit status: 0 done, 1 failed, 2 wrong command line\n";
}

const Subcommand* FindSubcommand(const std::string& name) {
  for (const Subcommand* command : kSubcommands) {
    if (command->name == name) return command;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vh::tool;
  Args args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(std::cerr);
    return kExitBadUsage;
  }
  if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    PrintUsage(std::cout);
    return kExitDone;
  }
  try {
    const Subcommand* command = FindSubcommand(args[0]);
    if (command == nullptr) throw UsageError("unknown subcommand '" + args[0] + "'");
    return command->run(Args(args.begin() + 1, args.end()));
  } catch (const UsageError& e) {
    std::cerr << "machine: " << e.what() << " (see 'machine help')\n";
    return kExitBadUsage;
  } catch (const std::exception& e) {
    std::cerr << "machine: " << e.what() << "\n";
    return kExitFailed;
  }
}
