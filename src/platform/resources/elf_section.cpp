/*
 * Reads one named section of an ELF file on the host into memory, turning open failures into Win32
 * error codes. HostFile owns a read-only descriptor and does positioned reads that fetch every
 * requested byte. ElfReader borrows it: it checks the identification bytes, picks the 32- or
 * 64-bit field layout, reads every section header and the section-name table, and then looks
 * sections up by name. ReadElfSection runs these steps in order: open, size, section table,
 * lookup, contents. A failed size, table or contents step gives ERROR_BAD_EXE_FORMAT, while a
 * missing section leaves found false with no error.
 */
#include "resources/elf_section.h"

#include "win32/last_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::win32 {
namespace {

// Compared against the first four identification bytes.
constexpr BYTE kElfMagic[] = {0x7F, 'E', 'L', 'F'};
constexpr BYTE kElfClass32 = 1;
constexpr BYTE kElfClass64 = 2;
constexpr BYTE kElfDataLittle = 1;
// Sections of this type take no bytes in the file, so ReadContents gives them empty contents
// without reading.
constexpr DWORD kSectionTypeNoBits = 8;
// When the header's name-table index holds this value, the real index is taken from section 0's
// link field.
constexpr DWORD kExtendedIndex = 0xFFFF;

class HostFile {
 public:
  explicit HostFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile() {
    if (fd_ >= 0) close(fd_);
  }
  bool IsOpen() const { return fd_ >= 0; }

  // Refuses anything that is not a regular file, since only a regular file has a size to check
  // offsets against.
  std::optional<ULONGLONG> Size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<ULONGLONG>(st.st_size);
  }

  // out is resized before reading, so on failure it may hold partial data. A zero return (end of
  // file) or any error other than EINTR gives false, and EINTR retries the same read.
  bool Read(ULONGLONG offset, std::vector<BYTE>& out, ULONGLONG size) const {
    out.resize(size);
    ULONGLONG done = 0;
    while (done < size) {
      ssize_t got = pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<ULONGLONG>(got);
    }
    return true;
  }

 private:
  int fd_;
};

// Builds the value from the highest byte down. Example: bytes 34 12 at width 2 give 0x1234.
ULONGLONG ReadLe(const std::vector<BYTE>& bytes, std::size_t offset, std::size_t width) {
  ULONGLONG value = 0;
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | bytes[offset + i - 1];
  return value;
}

// Where the ELF header and a section header keep the fields that locate
// sections, in the 32- or 64-bit layout; wordWidth is the size of offsets
// and sizes.
struct Layout {
  std::size_t headerSize, shoffAt, shentsizeAt, shnumAt, shstrndxAt;
  std::size_t sectionSize, nameAt, typeAt, offsetAt, sizeAt, linkAt, wordWidth;
};
// Example: in the 64-bit layout the section-table offset is 8 bytes at 0x28, and each section
// header is 64 bytes with its file offset at 0x18 and size at 0x20.
constexpr Layout kLayout32{52, 0x20, 0x2E, 0x30, 0x32, 40, 0x00, 0x04, 0x10, 0x14, 0x18, 4};
constexpr Layout kLayout64{64, 0x28, 0x3A, 0x3C, 0x3E, 64, 0x00, 0x04, 0x18, 0x20, 0x28, 8};

struct SectionHeader {
  DWORD name, type, link;
  ULONGLONG offset, size;
};

class ElfReader {
 public:
  ElfReader(const HostFile& file, ULONGLONG fileSize) : file_(file), fileSize_(fileSize) {}

  // Fills the section table; false when the file is no valid ELF file.
  bool ReadSectionTable() {
    std::vector<BYTE> ident;
    // The 16 identification bytes hold the magic at 0, the class at 4 and the byte order at 5;
    // only little-endian files pass.
    if (fileSize_ < 16 || !file_.Read(0, ident, 16)) return false;
    if (std::memcmp(ident.data(), kElfMagic, sizeof(kElfMagic)) != 0 || ident[5] != kElfDataLittle) return false;
    if (ident[4] == kElfClass32) {
      layout_ = &kLayout32;
    } else if (ident[4] == kElfClass64) {
      layout_ = &kLayout64;
    } else {
      return false;
    }
    std::vector<BYTE> header;
    if (!ReadRange(0, layout_->headerSize, header)) return false;
    ULONGLONG shoff = ReadLe(header, layout_->shoffAt, layout_->wordWidth);
    auto entrySize = static_cast<std::size_t>(ReadLe(header, layout_->shentsizeAt, 2));
    ULONGLONG count = ReadLe(header, layout_->shnumAt, 2);
    auto nameIndex = static_cast<DWORD>(ReadLe(header, layout_->shstrndxAt, 2));
    // A zero table offset means the file has no section table: this counts as success with no
    // sections, so every lookup misses.
    if (shoff == 0) return true;
    // An entry smaller than the layout's section header could not hold the fields that ReadHeader
    // reads.
    if (entrySize < layout_->sectionSize) return false;
    entrySize_ = entrySize;
    shoff_ = shoff;
    // Section 0 carries the real count and name-table index when they do
    // not fit the header's 16-bit fields.
    auto first = ReadHeader(0);
    if (!first) return false;
    // Example: a header count of 0 with section 0's size field at 70000 gives 70000 sections.
    if (count == 0) count = first->size;
    if (nameIndex == kExtendedIndex) nameIndex = first->link;
    // Checks the count against how many entries fit between the table offset and the end of the
    // file, before any entry is read. This keeps shoff_ + index * entrySize_ in ReadHeader within
    // the file size and makes a huge count fail at once.
    if (count > (fileSize_ - std::min(fileSize_, shoff)) / entrySize) return false;
    for (ULONGLONG i = 0; i < count; ++i) {
      auto section = ReadHeader(i);
      if (!section) return false;
      sections_.push_back(*section);
    }
    if (sections_.empty()) return true;
    // The name-table index must name one of the sections just read.
    if (nameIndex >= sections_.size()) return false;
    return ReadContents(sections_[nameIndex], names_);
  }

  // The index of the section called name, or nullopt.
  std::optional<std::size_t> Find(std::string_view name) const {
    for (std::size_t i = 0; i < sections_.size(); ++i) {
      if (SectionName(sections_[i]) == name) return i;
    }
    return std::nullopt;
  }

  const SectionHeader& Section(std::size_t index) const { return sections_[index]; }

  bool ReadContents(const SectionHeader& section, std::vector<BYTE>& out) const {
    if (section.type == kSectionTypeNoBits) {
      out.clear();
      return true;
    }
    return ReadRange(section.offset, section.size, out);
  }

 private:
  // Compares the size with the bytes left after offset, rather than adding the two, so the check
  // cannot overflow.
  bool ReadRange(ULONGLONG offset, ULONGLONG size, std::vector<BYTE>& out) const {
    if (offset > fileSize_ || size > fileSize_ - offset) return false;
    return file_.Read(offset, out, size);
  }

  std::optional<SectionHeader> ReadHeader(ULONGLONG index) const {
    std::vector<BYTE> raw;
    if (!ReadRange(shoff_ + index * entrySize_, layout_->sectionSize, raw)) return std::nullopt;
    SectionHeader h{};
    h.name = static_cast<DWORD>(ReadLe(raw, layout_->nameAt, 4));
    h.type = static_cast<DWORD>(ReadLe(raw, layout_->typeAt, 4));
    h.link = static_cast<DWORD>(ReadLe(raw, layout_->linkAt, 4));
    h.offset = ReadLe(raw, layout_->offsetAt, layout_->wordWidth);
    h.size = ReadLe(raw, layout_->sizeAt, layout_->wordWidth);
    return h;
  }

  // section.name is a byte offset into the name table. strnlen stops at the table's end when the
  // terminator is missing, so the view never runs past names_.
  std::string_view SectionName(const SectionHeader& section) const {
    if (section.name >= names_.size()) return {};
    auto begin = reinterpret_cast<const char*>(names_.data()) + section.name;
    return {begin, strnlen(begin, names_.size() - section.name)};
  }

  // Borrowed: the HostFile must outlive the reader.
  const HostFile& file_;
  ULONGLONG fileSize_;
  const Layout* layout_ = nullptr;
  ULONGLONG shoff_ = 0;
  std::size_t entrySize_ = 0;
  std::vector<SectionHeader> sections_;
  std::vector<BYTE> names_;
};

// Maps errno from the failed open; codes not listed fall back to file not found.
DWORD OpenError(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_FILE_NOT_FOUND;
  }
}

}  // namespace

ElfSection ReadElfSection(const std::string& path, std::string_view name) {
  ElfSection result;
  HostFile file(path);
  if (!file.IsOpen()) {
    // errno is read straight after the failed open in the constructor, before any other call can
    // change it.
    result.error = OpenError(errno);
    return result;
  }
  auto size = file.Size();
  if (!size) {
    result.error = ERROR_BAD_EXE_FORMAT;
    return result;
  }
  ElfReader reader(file, *size);
  if (!reader.ReadSectionTable()) {
    result.error = ERROR_BAD_EXE_FORMAT;
    return result;
  }
  auto index = reader.Find(name);
  // A missing section is not an error: error stays 0 and found stays false.
  if (!index) return result;
  if (!reader.ReadContents(reader.Section(*index), result.bytes)) {
    result.error = ERROR_BAD_EXE_FORMAT;
    return result;
  }
  // A section that exists but has no contents, such as a no-bits section, also reports found
  // false.
  result.found = !result.bytes.empty();
  return result;
}

}  // namespace vh::win32
