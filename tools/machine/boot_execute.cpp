/*
 * Reads and writes the BootExecute multi-string value under the session manager key of a machine's
 * registry. It also picks the program word out of a single entry.
 */
#include "boot_execute.h"

#include "subcommands.h"
#include "wintypes.h"

namespace vh::tool {

// A missing key or value means an empty list; a value of another type, or data that cannot be
// split into entries, throws CommandError.
std::vector<std::u16string> ReadBootExecute(Machine& machine) {
  const RegKey* key = machine.registry().FindKey(kSessionManagerKey);
  const RegValue* value = key != nullptr ? key->FindValue(u"BootExecute") : nullptr;
  if (value == nullptr) return {};
  auto entries = MultiStringEntries(value->data);
  if (value->type != REG_MULTI_SZ || !entries) {
    throw CommandError("BootExecute is not a list of entries (see 'machine reg DIR get')");
  }
  return *entries;
}

void WriteBootExecute(Machine& machine, const std::vector<std::u16string>& entries) {
  machine.registry().CreateKey(kSessionManagerKey).SetValue(u"BootExecute", REG_MULTI_SZ, MultiStringData(entries));
  machine.SaveRegistry();
}

// Skips leading spaces and stops at the next space: "  check x" gives "check", and an empty or
// all-space entry gives an empty name.
std::u16string EntryProgram(const std::u16string& entry) {
  std::size_t start = entry.find_first_not_of(u' ');
  if (start == std::u16string::npos) return {};
  std::size_t end = entry.find(u' ', start);
  return entry.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

}  // namespace vh::tool
