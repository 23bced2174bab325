// Reads one named section out of an ELF program file on the host.
#pragma once

#include "wintypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace vh::win32 {

struct ElfSection {
  DWORD error = 0;     // a Win32 error code when the file cannot be read or is no ELF file
  bool found = false;  // whether the file has a section of that name with contents
  std::vector<BYTE> bytes;
};

// Accepts 32- and 64-bit little-endian ELF files. A damaged header or
// section table gives ERROR_BAD_EXE_FORMAT.
ElfSection ReadElfSection(const std::string& path, std::string_view name);

}  // namespace vh::win32
