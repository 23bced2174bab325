// Parses the resource-script subset the project uses:
//   LANGUAGE primary, sub
//   name ICON "file.ico"
//   name VERSIONINFO
//     FILEVERSION a,b,c,d  PRODUCTVERSION a,b,c,d  FILEFLAGSMASK n  FILEFLAGS n
//     FILEOS n  FILETYPE n  FILESUBTYPE n
//   BEGIN
//     BLOCK "key" BEGIN ... END
//     VALUE "key", "text"...  |  VALUE "key", n, n...  (n a WORD, nL a DWORD)
//   END
// A name is a number, a bare word or a string; words are kept in upper
// case. Numbers may be written with the usual symbolic names (LANG_ENGLISH,
// VOS_NT_WINDOWS32, VFT_APP, VS_FF_DEBUG, ...) and combined with "|".
// Resources before the first LANGUAGE statement are in language 1033.
#pragma once

#include "script.h"

#include <string_view>

namespace vh::rc {

// Throws ScriptError on the first mistake.
Script ParseScript(std::string_view text);

}  // namespace vh::rc
