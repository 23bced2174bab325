// Win32 file and root names and what they name on the machine:
//   \\.\X:            the volume device of drive X
//   X:\path, \\?\X:\path, \\.\X:\path   a file on drive X
// Slashes count as backslashes. There is no current drive or folder, so a
// relative name names nothing.
#pragma once

#include <optional>
#include <string>

#include "wintypes.h"

namespace vh::win32 {

// The object name (\DosDevices\X:...) of a Win32 file name, or nothing
// when the name cannot name anything on the machine.
std::optional<std::u16string> ObjectNameOf(LPCWSTR fileName);

// The upper-case drive letter of a root name: "X:\", "\\.\X:\" or "\\?\X:\".
// Nothing for any other name.
std::optional<char> DriveOfRoot(LPCWSTR rootName);

// The upper-case drive letter at the start of any absolute name on a drive
// ("X:\...", "\\?\X:\..." or "\\.\X:\...").
std::optional<char> DriveOfPath(LPCWSTR pathName);

}  // namespace vh::win32
