/*
 * Implements the three resource enumerations over a module's directory. Each one resolves the
 * module, walks from the root through the given type and name keys to a single table, and calls
 * the caller's function for each entry of that table in directory order. The callback can stop the
 * walk by returning FALSE; the enumeration then returns FALSE with ERROR_RESOURCE_ENUM_USER_STOP.
 */
#include "win32/last_error.h"
#include "resources/module_table.h"
#include "resources/resource_directory.h"
#include "win32/resources.h"

#include <functional>
#include <optional>

using vh::win32::DirectoryEntry;
using vh::win32::ResourceDirectory;
using vh::win32::ResourceKey;

namespace {

// The directory of the module's section, or nullopt with the last error set.
std::optional<ResourceDirectory> DirectoryOf(HMODULE hModule) {
  const vh::win32::Module* module = vh::win32::ModuleFromHandle(hModule);
  if (!module) return std::nullopt;
  // A module whose file has no resource section fails here, not as a damaged directory.
  if (module->section.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  // The directory views the module's own bytes, so it is valid only while the module stays open.
  return ResourceDirectory(module->section);
}

// The table reached from the root through keys; nullopt with the last error set
// when a key is missing or the directory is damaged.
std::optional<DWORD> TableOf(const ResourceDirectory& directory, std::initializer_list<ResourceKey> keys) {
  // One error per level: a missing first key is a missing type, and a missing second key is a
  // missing name. Callers pass at most two keys.
  static constexpr DWORD kNotFound[] = {ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND};
  DWORD table = ResourceDirectory::kRootTable;
  std::size_t level = 0;
  for (const ResourceKey& key : keys) {
    auto found = directory.Subdirectory(table, key, kNotFound[level++]);
    if (found.error != ERROR_SUCCESS) {
      SetLastError(found.error);
      return std::nullopt;
    }
    table = found.offset;
  }
  return table;
}

// Calls visit for each entry of the table until it returns FALSE.
BOOL EnumerateTable(const ResourceDirectory& directory, DWORD table,
                    const std::function<BOOL(const DirectoryEntry&, LPWSTR)>& visit) {
  auto entries = directory.Entries(table);
  if (!entries) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  for (auto& entry : *entries) {
    // A name points into the copied entries, which live until this function returns, so the string
    // passed to visit is valid only during that call. Numbers are passed as MAKEINTRESOURCEW
    // values.
    LPWSTR key = entry.key.isName ? entry.key.name.data() : MAKEINTRESOURCEW(entry.key.id);
    if (!visit(entry, key)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  // An empty table calls nothing and succeeds.
  return TRUE;
}

}  // namespace

BOOL EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam) {
  auto directory = DirectoryOf(hModule);
  if (!directory) return FALSE;
  // The root table's entries are the types.
  return EnumerateTable(*directory, ResourceDirectory::kRootTable,
                        [&](const DirectoryEntry&, LPWSTR type) { return lpEnumFunc(hModule, type, lParam); });
}

BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam) {
  auto directory = DirectoryOf(hModule);
  if (!directory) return FALSE;
  auto table = TableOf(*directory, {vh::win32::KeyFromParameter(lpType)});
  if (!table) return FALSE;
  return EnumerateTable(*directory, *table,
                        [&](const DirectoryEntry&, LPWSTR name) { return lpEnumFunc(hModule, lpType, name, lParam); });
}

BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, ENUMRESLANGPROCW lpEnumFunc,
                            LONG_PTR lParam) {
  auto directory = DirectoryOf(hModule);
  if (!directory) return FALSE;
  auto table = TableOf(*directory, {vh::win32::KeyFromParameter(lpType), vh::win32::KeyFromParameter(lpName)});
  if (!table) return FALSE;
  return EnumerateTable(*directory, *table, [&](const DirectoryEntry& entry, LPWSTR) {
    // Language tables hold numbers; a named entry is skipped and the walk goes on.
    return entry.key.isName ? TRUE : lpEnumFunc(hModule, lpType, lpName, entry.key.id, lParam);
  });
}
