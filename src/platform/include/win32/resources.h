// Win32 resource loader: finds resources in a program file by type, name and
// language and hands out their bytes. A module is a program file opened for
// its resources: the running program's own file (GetModuleHandleW(nullptr))
// or another program file loaded as a data file (LoadLibraryExW). Module and
// resource handles are checked, so a stale or foreign handle fails with
// ERROR_INVALID_HANDLE rather than being dereferenced.
#pragma once

#include "wintypes.h"

using HMODULE = HANDLE;
using HINSTANCE = HANDLE;
using HRSRC = HANDLE;
using HGLOBAL = HANDLE;

// A resource type or name is either a pointer to a terminated UTF-16 name or
// a number below 0x10000 carried in the pointer's value. A name of the form
// "#123" also stands for the number.
inline LPWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(id)); }
inline bool IS_INTRESOURCE(LPCWSTR p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

inline LPWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline LPWSTR const RT_VERSION = MAKEINTRESOURCEW(16);

// Language identifiers: a primary language in the low 10 bits and a
// sublanguage above it.
constexpr WORD MAKELANGID(WORD primary, WORD sub) { return static_cast<WORD>((sub << 10) | primary); }
constexpr WORD PRIMARYLANGID(WORD lang) { return static_cast<WORD>(lang & 0x3FF); }
inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_ENGLISH_US = 0x01;

// The user's default language on this host: English (United States).
inline constexpr WORD kUserDefaultLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002u;
inline constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020u;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040u;

// Opens a program file (a host path) for its resources. Only loading as a
// data file or image resource is supported: the file's code is never run.
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
BOOL FreeLibrary(HMODULE hLibModule);

// nullptr names the running program's own file, which stays loaded for the
// life of the process; no other module name is known.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);

// A language of LANG_NEUTRAL takes the neutral resource, else the user's
// default language, else the first language present. Any other language
// takes that language, else its primary language with SUBLANG_NEUTRAL,
// else the neutral resource. A null module means the program's own file.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);

// The resource's bytes stay valid until the module is freed.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);

// Enumeration calls back once per type, name or language in directory
// order until the callback returns FALSE (then the call fails with
// ERROR_RESOURCE_ENUM_USER_STOP). A name passed to a callback is valid only
// during the call.
using ENUMRESTYPEPROCW = BOOL (*)(HMODULE hModule, LPWSTR lpType, LONG_PTR lParam);
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName, LONG_PTR lParam);
using ENUMRESLANGPROCW = BOOL (*)(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage, LONG_PTR lParam);
BOOL EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam);
BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam);
BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, ENUMRESLANGPROCW lpEnumFunc,
                            LONG_PTR lParam);
