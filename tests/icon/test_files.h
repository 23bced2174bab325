// Helpers for the icon tests: file contents as bytes and small ELF program
// files made to order.
#pragma once

#include "wintypes.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vhtest::icon {

std::vector<BYTE> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes);

// A little-endian ELF file holding the named sections (and its section name
// table), 64-bit or 32-bit.
struct ElfSectionSpec {
  std::string name;
  std::vector<BYTE> bytes;
};
std::vector<BYTE> MakeElf(const std::vector<ElfSectionSpec>& sections, bool is64 = true);

// Where MakeElf put things, for tests that damage the file on purpose.
struct ElfLayout {
  std::size_t sectionTableOffsetField;  // e_shoff in the ELF header
  std::size_t sectionTable;             // the first section header
  std::size_t sectionHeaderSize;
  std::size_t offsetFieldInHeader;  // sh_offset within a section header
  std::size_t sizeFieldInHeader;    // sh_size within a section header
};
ElfLayout ElfLayoutOf(const std::vector<BYTE>& elf, bool is64 = true);

}  // namespace vhtest::icon
