// machine reg DIR get KEY [VALUE]
// machine reg DIR set KEY [VALUE TYPE DATA]
// machine reg DIR delete KEY [VALUE]
#include <iostream>
#include <memory>

#include "machine/machine.h"
#include "reg_value_text.h"
#include "subcommands.h"
#include "text/utf.h"

namespace vh::tool {
namespace {

// A key as the user gave it: with or without the hive's name in front.
struct KeyArg {
  std::u16string path;  // relative to the hive root
  std::string shown;    // the full name, for messages
};

// Strips any hive name in front, then rebuilds the shown name from the root name. So
// "HKLM\Software" and "Software" both show as the root name followed by \Software, and an empty
// path shows the root name alone.
KeyArg ReadKeyArg(const std::string& text) {
  std::u16string path(StripHiveRoot(Utf8ToUtf16(text)));
  std::string shown = Utf16ToUtf8(RegistryStore::kRootName);
  if (!path.empty()) shown += "\\" + Utf16ToUtf8(path);
  return KeyArg{path, shown};
}

// "@" and "" name the default value.
std::u16string ReadValueName(const std::string& text) { return text == "@" ? u"" : Utf8ToUtf16(text); }

// Names the value for error messages; the empty name is the default value.
std::string ShownValueName(const std::u16string& name) {
  return name.empty() ? "default value" : "value '" + Utf16ToUtf8(name) + "'";
}

// A missing key becomes a CommandError, so the command ends with status 1 rather than as a usage
// error.
RegKey& ExistingKey(Machine& machine, const KeyArg& key) {
  RegKey* found = machine.registry().FindKey(key.path);
  if (found == nullptr) throw CommandError("no key " + key.shown);
  return *found;
}

// With a value name, prints just that value as "TYPE DATA". Without one, prints every value and
// then each subkey name followed by a backslash.
int Get(const std::string& dir, const Args& words) {
  if (words.empty() || words.size() > 2) throw UsageError("reg get takes KEY [VALUE]");
  KeyArg keyArg = ReadKeyArg(words[0]);
  auto machine = Machine::Open(dir, MachineAccess::ReadOnly);
  const RegKey& key = ExistingKey(*machine, keyArg);
  if (words.size() == 2) {
    std::u16string name = ReadValueName(words[1]);
    const RegValue* value = key.FindValue(name);
    if (value == nullptr) throw CommandError(keyArg.shown + " has no " + ShownValueName(name));
    std::cout << FormatTypedValue(*value) << "\n";
    return kExitDone;
  }
  for (const RegValue& value : key.values()) std::cout << RegValueLine(value) << "\n";
  for (const auto& sub : key.subkeys()) std::cout << Utf16ToUtf8(sub->name()) << "\\\n";
  return kExitDone;
}

// The word count, type and data are all checked before the machine is opened for writing.
// CreateKey is called even when no value is given, so "set KEY" alone makes sure the key exists,
// and the registry is saved either way.
int Set(const std::string& dir, const Args& words) {
  if (words.size() != 1 && words.size() != 4) throw UsageError("reg set takes KEY [VALUE TYPE DATA]");
  KeyArg keyArg = ReadKeyArg(words[0]);
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  if (words.size() == 4) {
    type = ParseValueType(words[2]);
    data = ParseValueData(type, words[3]);
  }
  auto machine = Machine::Open(dir, MachineAccess::ReadWrite);
  RegKey& key = machine->registry().CreateKey(keyArg.path);
  if (words.size() == 4) key.SetValue(ReadValueName(words[1]), type, std::move(data));
  machine->SaveRegistry();
  return kExitDone;
}

// ExistingKey runs first, so a missing key fails as "no key" before DeleteKey is tried. Deleting a
// value leaves the key in place.
int Delete(const std::string& dir, const Args& words) {
  if (words.empty() || words.size() > 2) throw UsageError("reg delete takes KEY [VALUE]");
  KeyArg keyArg = ReadKeyArg(words[0]);
  auto machine = Machine::Open(dir, MachineAccess::ReadWrite);
  RegKey& key = ExistingKey(*machine, keyArg);
  if (words.size() == 2) {
    std::u16string name = ReadValueName(words[1]);
    if (!key.DeleteValue(name)) throw CommandError(keyArg.shown + " has no " + ShownValueName(name));
  } else if (!machine->registry().DeleteKey(keyArg.path)) {
    throw CommandError("the root key " + keyArg.shown + " cannot be deleted");
  }
  // Reached only when the change succeeded; any throw above skips the save.
  machine->SaveRegistry();
  return kExitDone;
}

// words: the action and its words, untouched (data such as -1 included).
int RunReg(const std::string& dir, const Args& words) {
  if (words.empty()) throw UsageError("reg takes DIR get|set|delete KEY ...");
  const std::string& action = words[0];
  // The action word is dropped, so each handler sees KEY as its first word.
  Args rest(words.begin() + 1, words.end());
  if (action == "get") return Get(dir, rest);
  if (action == "set") return Set(dir, rest);
  if (action == "delete") return Delete(dir, rest);
  throw UsageError("unknown reg action '" + action + "' (get, set or delete)");
}

}  // namespace

Subcommand AddRegCommand(CLI::App& machine) {
  CLI::App* reg = AddSubcommand(
      machine, "reg",
    "  machine reg DIR get KEY [VALUE]\n"
    "  machine reg DIR set KEY [VALUE TYPE DATA]\n"
    "  machine reg DIR delete KEY [VALUE]\n"
    "      KEY with or without HKEY_LOCAL_MACHINE\\ or HKLM\\ in front; VALUE @ or \"\" is\n"
    "      the default value; TYPE REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (entries joined\n"
    "      by \\0), REG_DWORD, REG_QWORD (decimal or 0x hex), REG_BINARY (0102ff or\n"
    "      01,02,ff) or hex(N) (any type, data as for REG_BINARY)\n");
  auto dir = std::make_shared<std::string>();
  reg->add_option("DIR", *dir)->required();
  // prefix_command stops CLI11 after DIR. The action and its words, even data such as -1 that
  // would look like an option, reach remaining() untouched.
  reg->prefix_command();
  return {reg, [dir, reg] { return RunReg(*dir, reg->remaining()); }};
}

}  // namespace vh::tool
