/*
 * Serializes a parsed VERSIONINFO statement into the nested binary blocks of a version resource.
 * BuildVersionResource packs the fixed fields into a VS_FIXEDFILEINFO, which becomes the value of
 * the root block. BlockWriter appends the root and, through Node, every child block into one byte
 * vector. Each block first writes a zero length and patches it once its children are written.
 */
#include "version_resource.h"

#include "script_error.h"
#include "resources/version_format.h"

#include <cstring>
#include <span>

namespace vh::rc {
namespace {

class BlockWriter {
 public:
  explicit BlockWriter(int line) : line_(line) {}

  std::vector<BYTE> bytes;

  // Writes one block: header, key, value and children; then fills in its
  // length.
  void Block(std::u16string_view key, WORD type, std::span<const BYTE> value, WORD valueLength,
             const std::vector<VersionNode>& children) {
    // Each block starts on a 4-byte boundary. Padding added here counts toward the parent, because
    // start is taken after it.
    Align();
    const std::size_t start = bytes.size();
    Word(0);
    Word(valueLength);
    Word(type);
    for (char16_t c : key) Word(c);
    // The key is UTF-16 with a terminating zero, then padded so that the value starts 4-byte
    // aligned.
    Word(0);
    Align();
    bytes.insert(bytes.end(), value.begin(), value.end());
    for (const VersionNode& child : children) Node(child);
    // The length field is a WORD, so any block over 65535 bytes, including the root, is rejected
    // with the statement's line.
    if (bytes.size() - start > 0xFFFF) throw ScriptError(line_, "version resource larger than 65535 bytes");
    const auto length = static_cast<WORD>(bytes.size() - start);
    std::memcpy(bytes.data() + start, &length, sizeof(length));
  }

 private:
  void Word(WORD value) {
    bytes.push_back(static_cast<BYTE>(value));
    bytes.push_back(static_cast<BYTE>(value >> 8));
  }

  void Align() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }

  void Node(const VersionNode& node) {
    if (node.isBlock) {
      Block(node.key, kVersionValueText, {}, 0, node.children);
    } else if (node.isText) {
      std::vector<BYTE> text;
      for (char16_t c : node.text) {
        text.push_back(static_cast<BYTE>(c));
        text.push_back(static_cast<BYTE>(c >> 8));
      }
      text.insert(text.end(), {0, 0});
      // A text value's length counts UTF-16 units including the terminator, so "ab" gives 3;
      // binary values count bytes instead.
      Block(node.key, kVersionValueText, text, static_cast<WORD>(node.text.size() + 1), {});
    } else {
      Block(node.key, kVersionValueBinary, node.binary, static_cast<WORD>(node.binary.size()), {});
    }
  }

  int line_;
};

}  // namespace

std::vector<BYTE> BuildVersionResource(const VersionStatement& version) {
  const FixedVersionInfo& f = version.fixed;
  const VS_FIXEDFILEINFO fixed{VS_FFI_SIGNATURE,
                               VS_FFI_STRUCVERSION,
                               f.fileVersionMS,
                               f.fileVersionLS,
                               f.productVersionMS,
                               f.productVersionLS,
                               f.fileFlagsMask,
                               f.fileFlags,
                               f.fileOS,
                               f.fileType,
                               f.fileSubtype,
                               0,
                               0};
  std::vector<BYTE> value(sizeof(fixed));
  std::memcpy(value.data(), &fixed, sizeof(fixed));
  BlockWriter writer(version.line);
  // The root's value length is the size of the struct in bytes.
  writer.Block(kVersionInfoKey, kVersionValueBinary, value, sizeof(fixed), version.children);
  return std::move(writer.bytes);
}

}  // namespace vh::rc
