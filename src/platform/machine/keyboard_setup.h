// The keyboard of the running program: made from the machine's setting
// "keyboard = none | terminal | script:KEYS | script-input" (or the loader's one-run
// override), reached through the names \Device\KeyboardClass0 and
// \Device\KeyboardClass1, and a timed source of the process's waits.
// Keys of a script or the terminal arrive on KeyboardClass0; KeyboardClass1
// is a second keyboard on which nobody types. Without a keyboard neither
// name exists.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "machine/keyboard.h"
#include "machine/machine_config.h"
#include "machine/object_namespace.h"

namespace vh {

// Makes the setting's keyboard the attached process's keyboard. False, with
// the reason in error, for a malformed key script.
bool InstallKeyboard(const KeyboardSetting& setting, std::string& error);
void InstallKeyboard(std::shared_ptr<MachineKeyboard> keyboard);

// The attached process's keyboard; made from the machine's setting when
// none was installed.
MachineKeyboard& ProcessKeyboard();

// Opens a keyboard class device by name. Nothing when the name is not one.
std::optional<NTSTATUS> OpenKeyboardClass(const OpenRequest& request, std::shared_ptr<FileObject>& out,
                                          ULONG_PTR& information);

}  // namespace vh
