// The modules opened for their resources, and the running program's own.
#pragma once

#include "win32/resources.h"

#include <span>
#include <string>
#include <vector>

namespace vh::win32 {

struct Module {
  std::vector<BYTE> section;  // the resource section's bytes; empty when the file has none
};

// Opens the program file at path (a host path). On failure returns nullptr
// and sets the last error.
HMODULE OpenModule(const std::string& path);

// Closes a module OpenModule returned; false when handle is not one. The
// program's own module is never closed.
bool CloseModule(HMODULE handle);

// The running program's own module, opened at first use; nullptr with the
// last error set when its file cannot be read.
HMODULE ProcessModule();

// The module behind handle (nullptr meaning the program's own), or nullptr
// with the last error set.
Module* ModuleFromHandle(HMODULE handle);

// The bytes from p to the end of the resource section that holds p, or an
// empty span when p lies in no open module.
std::span<const BYTE> SectionFrom(const void* p);

}  // namespace vh::win32
