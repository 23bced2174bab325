// Lays out resources as a resource section (see win32/resource_format.h).
#pragma once

#include "resources/resource_directory.h"
#include "wintypes.h"

#include <vector>

namespace vh::rc {

struct Resource {
  win32::ResourceKey type;
  win32::ResourceKey name;
  WORD language = 0;
  std::vector<BYTE> data;
};

// The section: the type table, the name tables, the language tables, the
// data entries, the names, then each resource's bytes at an 8-byte
// boundary. Tables list named keys first (in code-unit order of their
// upper-case form), then numbers in ascending order. Resources must be
// unique by type, name and language.
std::vector<BYTE> BuildResourceSection(const std::vector<Resource>& resources);

}  // namespace vh::rc
