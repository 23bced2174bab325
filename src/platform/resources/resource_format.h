// Layout of a program file's resource section: the resource directory as
// Windows program files lay it out. On this host the bytes sit in the ELF
// section named .rsrc. A directory is a tree of three levels (type, name,
// language); each table is an IMAGE_RESOURCE_DIRECTORY followed by its
// entries, the named entries first (ascending by name), then the numbered
// ones (ascending by number). Every offset, including a data entry's
// OffsetToData, counts from the start of the section: the section is
// treated as if it were mapped at address 0. All fields are little-endian.
#pragma once

#include "wintypes.h"

#include <bit>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "resource structures are read by copying their little-endian bytes");

inline constexpr std::string_view kResourceSectionName = ".rsrc";

struct IMAGE_RESOURCE_DIRECTORY {
  DWORD Characteristics;
  DWORD TimeDateStamp;
  WORD MajorVersion;
  WORD MinorVersion;
  WORD NumberOfNamedEntries;
  WORD NumberOfIdEntries;
};
static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY) == 16);

// Name: with IMAGE_RESOURCE_NAME_IS_STRING set, the low 31 bits are the
// offset of an IMAGE_RESOURCE_DIR_STRING_U; otherwise the low 16 bits are
// the number. OffsetToData: with IMAGE_RESOURCE_DATA_IS_DIRECTORY set, the
// low 31 bits are the offset of the next level's table; otherwise the
// offset of an IMAGE_RESOURCE_DATA_ENTRY.
struct IMAGE_RESOURCE_DIRECTORY_ENTRY {
  DWORD Name;
  DWORD OffsetToData;
};
static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY) == 8);

inline constexpr DWORD IMAGE_RESOURCE_NAME_IS_STRING = 0x80000000u;
inline constexpr DWORD IMAGE_RESOURCE_DATA_IS_DIRECTORY = 0x80000000u;

// A name (IMAGE_RESOURCE_DIR_STRING_U) is a WORD count of UTF-16 units
// followed by the units, without a terminator.

struct IMAGE_RESOURCE_DATA_ENTRY {
  DWORD OffsetToData;
  DWORD Size;
  DWORD CodePage;
  DWORD Reserved;
};
static_assert(sizeof(IMAGE_RESOURCE_DATA_ENTRY) == 16);
