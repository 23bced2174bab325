/*
 * Builds the process's keyboard from a setting and registers it both as a timed source of the
 * current process and in a static shared pointer. The sources list holds raw pointers, so the
 * static pointer is what keeps the keyboard alive. Installing a keyboard first removes any earlier
 * one from the list. Opening a KeyboardClass name creates a keyboard from the machine
 * configuration when none is installed.
 */
#include "machine/keyboard_setup.h"

#include <unistd.h>

#include <cstdio>

#include "machine/keyboard_script.h"
#include "machine/keyboard_script_input.h"
#include "machine/keyboard_terminal.h"
#include "machine/process.h"
#include "ntfile.h"
#include "text/utf.h"

namespace vh {
namespace {

constexpr std::u16string_view kClassName = u"\\Device\\KeyboardClass";

std::shared_ptr<MachineKeyboard>& InstalledKeyboard() {
  static std::shared_ptr<MachineKeyboard> keyboard;
  return keyboard;
}

}  // namespace

bool InstallKeyboard(const KeyboardSetting& setting, std::string& error) {
  switch (setting.kind) {
    case KeyboardKind::None:
      // No source and zero units, so every open answers STATUS_OBJECT_NAME_NOT_FOUND.
      InstallKeyboard(std::make_shared<MachineKeyboard>(nullptr, 0));
      return true;
    case KeyboardKind::Terminal:
      InstallKeyboard(std::make_shared<MachineKeyboard>(
          std::make_unique<TerminalKeys>(STDIN_FILENO, Process::Current().clock()), MachineKeyboard::kMaxUnits));
      return true;
    case KeyboardKind::ScriptInput:
      InstallKeyboard(std::make_shared<MachineKeyboard>(
          std::make_unique<ScriptInputKeys>(STDIN_FILENO, Process::Current().clock()), MachineKeyboard::kMaxUnits));
      return true;
    case KeyboardKind::Script:
      break;
  }
  auto keys = ParseKeyScript(setting.script, error);
  if (!keys) return false;
  InstallKeyboard(
      std::make_shared<MachineKeyboard>(std::make_unique<ScriptKeys>(std::move(*keys)), MachineKeyboard::kMaxUnits));
  return true;
}

void InstallKeyboard(std::shared_ptr<MachineKeyboard> keyboard) {
  auto& sources = Process::Current().sources();
  // All earlier keyboards are removed before the new one is added, so this path leaves exactly one
  // keyboard in the list for ProcessKeyboard to find.
  std::erase_if(sources, [](TimedSource* s) { return dynamic_cast<MachineKeyboard*>(s) != nullptr; });
  sources.push_back(keyboard.get());
  // Replacing the stored pointer may destroy the previous keyboard, which has already left the
  // sources list; an open device still holding it keeps it alive.
  InstalledKeyboard() = std::move(keyboard);
}

MachineKeyboard& ProcessKeyboard() {
  for (TimedSource* source : Process::Current().sources()) {
    if (auto* keyboard = dynamic_cast<MachineKeyboard*>(source)) return *keyboard;
  }
  const MachineConfig& config = Process::Current().machine().config();
  std::string error;
  // A malformed script falls back to a keyboard with no units. That keyboard then sits in the
  // sources list, so the error is printed only once and later opens find no such name.
  if (!InstallKeyboard(KeyboardSetting{config.keyboard, config.keyScript}, error)) {
    std::fprintf(stderr, "machine: %s; the machine has no keyboard\n", error.c_str());
    InstallKeyboard(std::make_shared<MachineKeyboard>(nullptr, 0));
  }
  return *InstalledKeyboard();
}

std::optional<NTSTATUS> OpenKeyboardClass(const OpenRequest& request, std::shared_ptr<FileObject>& out,
                                          ULONG_PTR& information) {
  std::u16string_view name = request.name;
  // The name must be the class prefix, compared without case, plus exactly one character, so
  // "\Device\KeyboardClass12" is not a keyboard name.
  if (name.size() != kClassName.size() + 1 || !EqualsNoCase(name.substr(0, kClassName.size()), kClassName)) {
    return std::nullopt;
  }
  char16_t digit = name.back();
  if (digit < u'0' || digit > u'9') return std::nullopt;
  // Digits 2 to 9 pass here and are refused by Open as units the keyboard does not have.
  NTSTATUS status = ProcessKeyboard().Open(static_cast<unsigned>(digit - u'0'), request.access, out);
  // Information is set only on success; on a refusal it is left as the caller had it.
  if (!NtError(status)) information = FILE_OPENED;
  return status;
}

}  // namespace vh
