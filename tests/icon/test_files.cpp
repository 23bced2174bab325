/*
 * Builds byte images for the icon tests: it reads and writes whole files, and assembles a minimal
 * little-endian ELF file from given sections plus a section-name table. MakeElf writes the ELF
 * header first, appends the section contents and the name table, pads to 8 bytes, adds the section
 * header table, and only then fills in the header fields that point at that table. ElfLayoutOf
 * reads back the table offset MakeElf stored and pairs it with the fixed field positions of the
 * chosen class, so tests can damage those fields.
 */
#include "test_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vhtest::icon {
namespace {

// Writes the low `width` bytes of value, least significant first; e.g. value 62 with width 2 at
// offset 18 gives 0x3E, 0x00. Nothing grows the vector, so it must already hold offset + width
// bytes.
void PutLe(std::vector<BYTE>& bytes, std::size_t offset, ULONGLONG value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

// Walks from the highest byte down, shifting left each time, so bytes 40 00 00 00 read with width
// 4 give 0x40.
ULONGLONG GetLe(const std::vector<BYTE>& bytes, std::size_t offset, std::size_t width) {
  ULONGLONG value = 0;
  for (std::size_t i = width; i > 0; --i) value = value << 8 | bytes[offset + i - 1];
  return value;
}

}  // namespace

// An empty file gives an empty vector; a file that cannot be opened throws with the path in the
// message.
std::vector<BYTE> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening truncates any existing file, and the bytes are written exactly as given.
void WriteBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<BYTE> MakeElf(const std::vector<ElfSectionSpec>& sections, bool is64) {
  // A 64-bit header is 64 bytes with 64-byte section headers, and a 32-bit one is 52 with 40-byte
  // headers; `word` is the width of the offset and size fields.
  const std::size_t headerSize = is64 ? 64 : 52;
  const std::size_t sectionHeaderSize = is64 ? 64 : 40;
  const std::size_t word = is64 ? 8 : 4;

  std::vector<BYTE> file(headerSize, 0);
  file[0] = 0x7F;
  file[1] = 'E';
  file[2] = 'L';
  file[3] = 'F';
  file[4] = is64 ? 2 : 1;  // class
  file[5] = 1;             // little-endian
  file[6] = 1;             // version
  // e_type 2 (executable), then e_machine 62 (x86-64) or 3 (i386), then e_version 1.
  PutLe(file, 16, 2, 2);   // executable
  PutLe(file, 18, is64 ? 62 : 3, 2);
  PutLe(file, 20, 1, 4);

  // Section contents follow the header directly, unaligned; their offsets are kept for the section
  // headers.
  std::vector<std::size_t> offsets;
  for (const auto& section : sections) {
    offsets.push_back(file.size());
    file.insert(file.end(), section.bytes.begin(), section.bytes.end());
  }
  // The table starts with a zero byte, so name offset 0 is the empty name of the null header. For
  // one section ".rsrc": the 0 byte, ".rsrc" at 1 and its 0, ".shstrtab" at 7 and its 0, 17 bytes
  // in all.
  std::vector<BYTE> names{0};
  std::vector<std::size_t> nameOffsets;
  for (const auto& section : sections) {
    nameOffsets.push_back(names.size());
    names.insert(names.end(), section.name.begin(), section.name.end());
    names.push_back(0);
  }
  const std::size_t namesName = names.size();
  for (char c : std::string(".shstrtab")) names.push_back(static_cast<BYTE>(c));
  names.push_back(0);
  const std::size_t namesOffset = file.size();
  file.insert(file.end(), names.begin(), names.end());
  while (file.size() % 8 != 0) file.push_back(0);

  // The section header table starts after the padding to a multiple of 8.
  const std::size_t table = file.size();
  // Adds a null header at index 0 and the name-table header as the last entry.
  const std::size_t count = sections.size() + 2;
  // resize zero-fills, so header 0 stays all zero, and the flags, address, link and alignment
  // fields not written below stay zero too.
  file.resize(table + count * sectionHeaderSize, 0);
  // Writes sh_name and sh_type, then sh_offset and sh_size, each `word` wide at class-specific
  // positions.
  auto putHeader = [&](std::size_t index, std::size_t name, DWORD type, std::size_t offset, std::size_t size) {
    const std::size_t at = table + index * sectionHeaderSize;
    PutLe(file, at, name, 4);
    PutLe(file, at + 4, type, 4);
    PutLe(file, at + (is64 ? 0x18 : 0x10), offset, word);
    PutLe(file, at + (is64 ? 0x20 : 0x14), size, word);
  };
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // Type 1 (PROGBITS); the index is shifted by one past the null header.
    putHeader(i + 1, nameOffsets[i], 1, offsets[i], sections[i].bytes.size());
  }
  // Type 3 (STRTAB) for the name table.
  putHeader(count - 1, namesName, 3, namesOffset, names.size());

  // e_shoff, e_ehsize, e_shentsize, e_shnum and e_shstrndx, which points at the last header; the
  // program header fields stay zero.
  PutLe(file, is64 ? 0x28 : 0x20, table, word);
  PutLe(file, is64 ? 0x34 : 0x28, headerSize, 2);
  PutLe(file, is64 ? 0x3A : 0x2E, sectionHeaderSize, 2);
  PutLe(file, is64 ? 0x3C : 0x30, count, 2);
  PutLe(file, is64 ? 0x3E : 0x32, count - 1, 2);
  return file;
}

// Only e_shoff is read from the bytes, and the rest are constants matching MakeElf, so the file
// must come from MakeElf with the same is64.
ElfLayout ElfLayoutOf(const std::vector<BYTE>& elf, bool is64) {
  ElfLayout layout{};
  layout.sectionTableOffsetField = is64 ? 0x28 : 0x20;
  layout.sectionTable = static_cast<std::size_t>(GetLe(elf, layout.sectionTableOffsetField, is64 ? 8 : 4));
  layout.sectionHeaderSize = is64 ? 64 : 40;
  layout.offsetFieldInHeader = is64 ? 0x18 : 0x10;
  layout.sizeFieldInHeader = is64 ? 0x20 : 0x14;
  return layout;
}

}  // namespace vhtest::icon
