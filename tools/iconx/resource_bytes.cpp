/*
 * Wraps the Win32 find, load and lock steps that yield a resource's bytes. It also turns loader
 * error codes, resource types and resource names into text for messages. ResourceBytes builds its
 * failure message from DescribeType, DescribeName and ErrorText.
 */
#include "resource_bytes.h"

#include "text/utf.h"
#include "win32/last_error.h"

namespace vh::iconx {

std::optional<std::span<const BYTE>> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                                                   std::string& error) {
  HRSRC resource = FindResourceExW(module, type, name, language);
  // Each step runs only if the one before it succeeded, so GetLastError in the message reports the
  // step that failed.
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (!bytes) {
    error = "no " + DescribeType(type) + " resource " + DescribeName(name) + " (" + ErrorText(GetLastError()) + ")";
    return std::nullopt;
  }
  // The span's length comes from SizeofResource, and its bytes belong to the loaded module.
  return std::span<const BYTE>(bytes, SizeofResource(module, resource));
}

std::string ErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "file not found";
    case ERROR_PATH_NOT_FOUND:
      return "path not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_BAD_EXE_FORMAT:
      return "not an ELF program file";
    case ERROR_INVALID_DATA:
      return "the resource section is damaged";
    case ERROR_RESOURCE_DATA_NOT_FOUND:
      return "the file has no resources";
    case ERROR_RESOURCE_TYPE_NOT_FOUND:
      return "no resource of that type";
    case ERROR_RESOURCE_NAME_NOT_FOUND:
      return "no resource of that name";
    case ERROR_RESOURCE_LANG_NOT_FOUND:
      return "not in that language";
    // Any other code prints as "error " followed by its decimal number.
    default:
      return "error " + std::to_string(error);
  }
}

std::string DescribeType(LPCWSTR type) {
  // Only the three types this tool fetches get names; any other integer type prints as its number
  // and a string type is quoted, both through DescribeName.
  if (IS_INTRESOURCE(type)) {
    if (type == RT_ICON) return "RT_ICON";
    if (type == RT_GROUP_ICON) return "RT_GROUP_ICON";
    if (type == RT_VERSION) return "RT_VERSION";
  }
  return DescribeName(type);
}

std::string DescribeName(LPCWSTR name) {
  // An integer identifier is the pointer's value itself, so MAKEINTRESOURCEW(3) prints as 3.
  if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<ULONG_PTR>(name));
  return "\"" + Utf16ToUtf8(name) + "\"";
}

}  // namespace vh::iconx
