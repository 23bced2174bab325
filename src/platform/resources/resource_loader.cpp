/*
 * Loads modules and looks up resources for data-file modules. LoadLibraryExW opens a file's
 * resource section. FindResourceExW returns an HRSRC that is the address of a data entry inside
 * that section. LoadResource and SizeofResource turn such a handle back into an offset, check it
 * again and read the entry. Throughout, a null HMODULE stands for the program's own file.
 */
#include "text/utf.h"
#include "win32/last_error.h"
#include "resources/module_table.h"
#include "resources/resource_directory.h"
#include "win32/resources.h"

#include <optional>

using vh::win32::Module;
using vh::win32::ResourceDirectory;

namespace {

// LoadLibraryExW requires at least one of these flags and accepts no others.
constexpr DWORD kDataFileFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;

// A resource handle is the address of its data entry inside the module's
// section. Returns the entry it names, or nullopt with the last error set
// when the handle names no sound entry of the module.
std::optional<IMAGE_RESOURCE_DATA_ENTRY> ResolveResource(HMODULE hModule, HRSRC hResInfo, const Module*& module) {
  module = vh::win32::ModuleFromHandle(hModule);
  if (!module) return std::nullopt;
  auto address = reinterpret_cast<ULONG_PTR>(hResInfo);
  auto begin = reinterpret_cast<ULONG_PTR>(module->section.data());
  std::optional<IMAGE_RESOURCE_DATA_ENTRY> entry;
  // Any pointer outside this module's section, such as one into another module, is refused. An
  // empty section has no valid handles.
  if (hResInfo && address >= begin && address - begin < module->section.size()) {
    // The entry is read again from the offset, and its data is checked to fit within the section.
    entry = ResourceDirectory(module->section).DataEntry(static_cast<DWORD>(address - begin));
  }
  if (!entry) SetLastError(ERROR_INVALID_HANDLE);
  return entry;
}

}  // namespace

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName || hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Example: LOAD_LIBRARY_AS_DATAFILE alone is accepted, while 0 or any flag outside this set
  // gives ERROR_NOT_SUPPORTED.
  if ((dwFlags & kDataFileFlags) == 0 || (dwFlags & ~kDataFileFlags) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // The name is taken as a host path and converted to UTF-8.
  return vh::win32::OpenModule(vh::Utf16ToUtf8(lpLibFileName));
}

BOOL FreeLibrary(HMODULE hLibModule) {
  // Freeing the program's own module succeeds without closing it.
  if (!vh::win32::CloseModule(hLibModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  // Only the program's own module can be found; any name fails.
  if (lpModuleName) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return vh::win32::ProcessModule();
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  // FindResourceW takes the name before the type, so the two are swapped here.
  return FindResourceExW(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  Module* module = vh::win32::ModuleFromHandle(hModule);
  if (!module) return nullptr;
  if (module->section.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  auto found = ResourceDirectory(module->section)
                   .Find(vh::win32::KeyFromParameter(lpType), vh::win32::KeyFromParameter(lpName), wLanguage);
  if (found.error != ERROR_SUCCESS) {
    SetLastError(found.error);
    return nullptr;
  }
  // The handle is the data entry's address in the module's bytes; ResolveResource maps it back to
  // an offset.
  return module->section.data() + found.offset;
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const Module* module = nullptr;
  auto entry = ResolveResource(hModule, hResInfo, module);
  if (!entry) return nullptr;
  // HGLOBAL points to non-const bytes, so the const of the section's bytes is cast away. The bytes
  // belong to the module and last until it is closed.
  return const_cast<BYTE*>(module->section.data() + entry->OffsetToData);
}

// The HGLOBAL is already the data's address.
LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const Module* module = nullptr;
  auto entry = ResolveResource(hModule, hResInfo, module);
  // Returns 0 both on failure, with the last error set, and for an empty resource.
  return entry ? entry->Size : 0;
}
