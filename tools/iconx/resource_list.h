// A table of every resource in a module: type, name, language and size.
#pragma once

#include "win32/resources.h"

#include <optional>
#include <string>

namespace vh::iconx {

// One line per resource in directory order; nullopt with error set when the
// module has no readable resources.
std::optional<std::string> ListResources(HMODULE module, std::string& error);

}  // namespace vh::iconx
