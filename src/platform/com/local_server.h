// Starting the local server program the registry names for a class, as the
// real system starts a registered server: the command line of
// HKLM\SOFTWARE\Classes\CLSID\{clsid}\LocalServer32, with "-Embedding"
// added. The programs of this host are the build's: the file name of the
// command's program (without ".exe") is looked for beside the running
// program. The server runs on the same machine in a session of its own; its
// standard output and errors go to com/NAME.log in the machine folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "com/guiddef.h"

namespace vh::com {

// The registered command line; nothing when the class names no server.
std::optional<std::u16string> LocalServerCommand(REFCLSID clsid);

// The started server's process, or a failure status:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the program is not there.
HRESULT StartLocalServer(const std::filesystem::path& machineDir, const std::u16string& command, pid_t& server);

// The started server has ended (it is reaped).
bool LocalServerEnded(pid_t server);

}  // namespace vh::com
