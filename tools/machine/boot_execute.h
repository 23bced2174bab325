// The session manager's list of boot-time programs (BootExecute) as the
// schedule and boot subcommands read and change it.
#pragma once

#include <string>
#include <vector>

#include "machine/machine.h"

namespace vh::tool {

inline constexpr std::u16string_view kSessionManagerKey = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

std::vector<std::u16string> ReadBootExecute(Machine& machine);
void WriteBootExecute(Machine& machine, const std::vector<std::u16string>& entries);

// The first word of an entry: the program it starts.
std::u16string EntryProgram(const std::u16string& entry);

}  // namespace vh::tool
