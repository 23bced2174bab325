// What the loader of a native program sets up before its entry point runs.
#pragma once

#include "nt/ntdef.h"

namespace vh::nt {

// Makes the parameters reachable through the process environment block.
void SetProcessParameters(PRTL_USER_PROCESS_PARAMETERS parameters);

}  // namespace vh::nt
