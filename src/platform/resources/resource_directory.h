// Reading a resource section's directory (see resource_format.h) with every
// offset checked against the section, and finding a resource in it.
#pragma once

#include "resources/resource_format.h"
#include "wintypes.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vh::win32 {

// A resource type, name or language: a number or a name.
struct ResourceKey {
  bool isName = false;
  WORD id = 0;
  std::u16string name;

  // Numbers match numbers; names match names without regard to case.
  bool Matches(const ResourceKey& other) const;
};

// The key a Win32 caller means by a type or name parameter: a number in the
// pointer's value, "#" and decimal digits, or a name.
ResourceKey KeyFromParameter(LPCWSTR parameter);

struct DirectoryEntry {
  ResourceKey key;
  bool isDirectory = false;
  DWORD offset = 0;  // of the next level's table, or of the data entry
};

// The outcome of a lookup: ERROR_SUCCESS and the data entry's offset, or
// the Win32 error that tells what is missing or damaged.
struct ResourceLookup {
  DWORD error = 0;
  DWORD offset = 0;  // of the data entry (Find) or of the table (Subdirectory)
};

class ResourceDirectory {
 public:
  explicit ResourceDirectory(std::span<const BYTE> section) : section_(section) {}

  static constexpr DWORD kRootTable = 0;

  // The entries of the table at offset, in directory order; nullopt when
  // the table, an entry or a name lies outside the section.
  std::optional<std::vector<DirectoryEntry>> Entries(DWORD tableOffset) const;

  // The data entry at offset; nullopt when it or its data lies outside the
  // section.
  std::optional<IMAGE_RESOURCE_DATA_ENTRY> DataEntry(DWORD offset) const;

  // The resource of that type and name in the language asked for, with the
  // fallbacks FindResourceExW documents in resources.h.
  ResourceLookup Find(const ResourceKey& type, const ResourceKey& name, WORD language) const;

  // The subdirectory under key in the table at offset: ERROR_SUCCESS and its
  // offset, notFoundError when there is none, ERROR_INVALID_DATA when the
  // table is damaged or the entry is no directory.
  ResourceLookup Subdirectory(DWORD tableOffset, const ResourceKey& key, DWORD notFoundError) const;

 private:
  std::optional<std::u16string> Name(DWORD offset) const;

  std::span<const BYTE> section_;
};

}  // namespace vh::win32
