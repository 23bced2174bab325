/*
 * Parses a version resource into a tree of Blocks and prints it in resource-script form. ReadBlock
 * recursively decodes each block's length, value length, type, key, value and children, checking
 * every length against the parent's end. VersionText requires the root to carry the fixed file
 * information, prints its fields, and hands the children to AppendChildren. AppendChildren prints
 * text blocks without a value as nested BLOCKs and every other block as a VALUE line.
 */
#include "version_text.h"

#include "text/utf.h"
#include "resources/version_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vh::iconx {
namespace {

// Bounds recursion at nine levels, because the root is depth 0 and only a depth above 8 fails.
constexpr int kMaxDepth = 8;

struct Block {
  std::u16string key;
  WORD type = 0;
  std::span<const BYTE> value;
  std::vector<Block> children;
};

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
std::size_t AlignUp(std::size_t offset) { return (offset + 3) / 4 * 4; }

// Reads a little-endian 16-bit word; callers must already have checked that both bytes lie inside
// the span.
WORD WordAt(std::span<const BYTE> bytes, std::size_t offset) {
  return static_cast<WORD>(bytes[offset] | bytes[offset + 1] << 8);
}

// Reads the block at offset of resource; false when it runs past end or
// nests too deep. Alignment counts from the start of the resource.
bool ReadBlock(std::span<const BYTE> resource, std::size_t offset, std::size_t end, int depth, Block& block) {
  // A header needs six bytes, one word each for length, value length and type.
  if (depth > kMaxDepth || end - offset < 6) return false;
  const WORD length = WordAt(resource, offset);
  const WORD valueLength = WordAt(resource, offset + 2);
  block.type = WordAt(resource, offset + 4);
  // A block must hold its own header and must end within its parent.
  if (length < 6 || length > end - offset) return false;
  const std::size_t blockEnd = offset + length;
  std::size_t at = offset + 6;
  for (;;) {
    // The key's terminating zero must lie inside the block.
    if (blockEnd - at < 2) return false;
    const WORD c = WordAt(resource, at);
    at += 2;
    if (c == 0) break;
    block.key.push_back(static_cast<char16_t>(c));
  }
  // Pads after the key from the resource's start: a three-character key plus terminator ends at
  // 6+8=14, so the value starts at 16. Capping at blockEnd keeps the subtraction below from
  // wrapping.
  at = std::min(AlignUp(at), blockEnd);
  // Text values count 16-bit characters and the others count bytes, so a valueLength of 5 means 10
  // bytes for text and 5 otherwise.
  const std::size_t valueBytes = block.type == kVersionValueText ? std::size_t{valueLength} * 2 : valueLength;
  if (valueBytes > blockEnd - at) return false;
  block.value = resource.subspan(at, valueBytes);
  at = AlignUp(at + valueBytes);
  while (at < blockEnd) {
    Block child;
    if (!ReadBlock(resource, at, blockEnd, depth + 1, child)) return false;
    // Moves past the child by its own length, which ReadBlock already checked fits, then on to the
    // next four-byte boundary.
    at = AlignUp(at + WordAt(resource, at));
    block.children.push_back(std::move(child));
  }
  return true;
}

// Escapes the UTF-8 form byte by byte; the bytes of multibyte characters never match the ASCII
// cases and pass through unchanged.
std::string Quote(std::u16string_view text) {
  std::string quoted = "\"";
  for (char c : Utf16ToUtf8(text)) {
    switch (c) {
      case '"':
        quoted += "\"\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        quoted.push_back(c);
    }
  }
  return quoted + "\"";
}

std::string Hex(DWORD value, int digits) {
  char text[16];
  // digits is a minimum width: Hex(0x5, 4) gives 0x0005 and Hex(0x3F, 1) gives 0x3F.
  std::snprintf(text, sizeof(text), "0x%0*X", digits, value);
  return text;
}

// Splits two DWORDs into four 16-bit parts, high word first: 0x00010002 and 0x00030004 give
// 1,2,3,4.
std::string FourPart(DWORD ms, DWORD ls) {
  return std::to_string(ms >> 16) + "," + std::to_string(ms & 0xFFFF) + "," + std::to_string(ls >> 16) + "," +
         std::to_string(ls & 0xFFFF);
}

std::string ValueText(const Block& block) {
  if (block.type == kVersionValueText) {
    // Halving the size drops an odd trailing byte, and the trailing zeros, the terminator among
    // them, are trimmed before quoting.
    std::u16string text(block.value.size() / 2, u'\0');
    std::memcpy(text.data(), block.value.data(), text.size() * 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return Quote(text);
  }
  std::string numbers;
  // Binary values print as little-endian words: the bytes 09 04 B0 04 give 0x0409, 0x04B0, and a
  // lone last byte prints with two digits.
  for (std::size_t i = 0; i < block.value.size(); i += 2) {
    if (!numbers.empty()) numbers += ", ";
    numbers += i + 1 < block.value.size() ? Hex(WordAt(block.value, i), 4) : Hex(block.value[i], 2);
  }
  return numbers;
}

void AppendChildren(const std::vector<Block>& children, const std::string& indent, std::string& out) {
  for (const Block& child : children) {
    // A text-typed child with no value is shown as a nested block; every other child is shown as a
    // VALUE line.
    if (child.value.empty() && child.type == kVersionValueText) {
      out += indent + "BLOCK " + Quote(child.key) + "\n" + indent + "BEGIN\n";
      AppendChildren(child.children, indent + "    ", out);
      out += indent + "END\n";
    } else {
      const std::string value = ValueText(child);
      // A binary value of no bytes yields empty text, which leaves the line without a comma.
      out += indent + "VALUE " + Quote(child.key) + (value.empty() ? "" : ", " + value) + "\n";
    }
  }
}

}  // namespace

std::optional<std::string> VersionText(std::span<const BYTE> resource, std::string& error) {
  Block root;
  if (!ReadBlock(resource, 0, resource.size(), 0, root)) {
    error = "the version resource is damaged";
    return std::nullopt;
  }
  VS_FIXEDFILEINFO fixed;
  // The root must carry the expected key, with exactly one VS_FIXEDFILEINFO as its value.
  if (root.key != kVersionInfoKey || root.value.size() != sizeof(fixed)) {
    error = "the version resource has no fixed file information";
    return std::nullopt;
  }
  std::memcpy(&fixed, root.value.data(), sizeof(fixed));
  if (fixed.dwSignature != VS_FFI_SIGNATURE) {
    error = "the version resource's fixed file information has a wrong signature";
    return std::nullopt;
  }
  std::string out;
  out += "FILEVERSION " + FourPart(fixed.dwFileVersionMS, fixed.dwFileVersionLS) + "\n";
  out += "PRODUCTVERSION " + FourPart(fixed.dwProductVersionMS, fixed.dwProductVersionLS) + "\n";
  out += "FILEFLAGSMASK " + Hex(fixed.dwFileFlagsMask, 1) + "\n";
  out += "FILEFLAGS " + Hex(fixed.dwFileFlags, 1) + "\n";
  out += "FILEOS " + Hex(fixed.dwFileOS, 1) + "\n";
  out += "FILETYPE " + Hex(fixed.dwFileType, 1) + "\n";
  out += "FILESUBTYPE " + Hex(fixed.dwFileSubtype, 1) + "\n";
  out += "BEGIN\n";
  AppendChildren(root.children, "    ", out);
  out += "END\n";
  return out;
}

}  // namespace vh::iconx
