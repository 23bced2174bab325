// Serializing a VERSIONINFO statement into a version resource (see
// win32/version_format.h).
#pragma once

#include "script.h"

#include <vector>

namespace vh::rc {

std::vector<BYTE> BuildVersionResource(const VersionStatement& version);

}  // namespace vh::rc
