// Layout of a version resource (RT_VERSION). The resource is a tree of
// blocks; each block is
//   WORD wLength       bytes of the block, its value and its children
//   WORD wValueLength  UTF-16 units of a text value (with its terminator),
//                      bytes of a binary value, 0 for none
//   WORD wType         1 text value, 0 binary value
//   WCHAR szKey[]      the key, terminated
//   padding to 4 bytes, the value, padding to 4 bytes, the child blocks
// The root's key is "VS_VERSION_INFO" and its value a VS_FIXEDFILEINFO; its
// children are the "StringFileInfo" block (a table per language and code
// page, keyed by 8 hex digits, holding text values) and the "VarFileInfo"
// block (the "Translation" value: pairs of WORD language and code page).
#pragma once

#include "wintypes.h"

#include <string_view>

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline constexpr std::u16string_view kVersionInfoKey = u"VS_VERSION_INFO";
inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000u;
inline constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003Fu;

inline constexpr DWORD VS_FF_DEBUG = 0x01u;
inline constexpr DWORD VS_FF_PRERELEASE = 0x02u;
inline constexpr DWORD VS_FF_PATCHED = 0x04u;
inline constexpr DWORD VS_FF_PRIVATEBUILD = 0x08u;
inline constexpr DWORD VS_FF_INFOINFERRED = 0x10u;
inline constexpr DWORD VS_FF_SPECIALBUILD = 0x20u;

inline constexpr DWORD VOS_UNKNOWN = 0x00000000u;
inline constexpr DWORD VOS_NT = 0x00040000u;
inline constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004u;

inline constexpr DWORD VFT_UNKNOWN = 0u;
inline constexpr DWORD VFT_APP = 1u;
inline constexpr DWORD VFT_DLL = 2u;
inline constexpr DWORD VFT2_UNKNOWN = 0u;

inline constexpr WORD kVersionValueBinary = 0;
inline constexpr WORD kVersionValueText = 1;
