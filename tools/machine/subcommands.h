// The subcommands of the machine command, one source file each: each adds
// its command line to the machine command and says how to run it once parsed.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool_command_line.h"

namespace vh::tool {

// A well-formed command that cannot be done, such as reading a missing key.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

struct Subcommand {
  CLI::App* app;            // its command line; its description is its usage text
  std::function<int()> run; // runs it with what was parsed; the exit status
};

Subcommand AddCreateCommand(CLI::App& machine);
Subcommand AddRegCommand(CLI::App& machine);
Subcommand AddScheduleCommand(CLI::App& machine);
Subcommand AddBootCommand(CLI::App& machine);
Subcommand AddRunCommand(CLI::App& machine);
Subcommand AddEventCommand(CLI::App& machine);
Subcommand AddEventLogCommand(CLI::App& machine);
Subcommand AddServiceCommand(CLI::App& machine);

}  // namespace vh::tool
