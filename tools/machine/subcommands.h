// The subcommands of the machine command, one source file each.
#pragma once

#include "command_line.h"

namespace vh::tool {

extern const Subcommand kCreateCommand;
extern const Subcommand kRegCommand;
extern const Subcommand kRunCommand;
extern const Subcommand kEventCommand;
extern const Subcommand kScheduleCommand;
extern const Subcommand kBootCommand;

}  // namespace vh::tool
