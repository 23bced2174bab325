// The bytes of one message between two processes: little-endian numbers,
// identifiers and counted byte strings, written in order and read back in
// the same order. A reader that runs short remembers it (ok() turns false)
// and answers zeros from then on, so a damaged message is refused once, at
// its end, instead of at every field.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "com/guiddef.h"

namespace vh::com {

class WireWriter {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value);
  void U32(std::uint32_t value);
  void U64(std::uint64_t value);
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void Guid(const GUID& value);
  // A 32-bit count, then the bytes.
  void Bytes(const void* data, std::size_t size);
  void Text(const std::string& text) { Bytes(text.data(), text.size()); }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::uint64_t U64();
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  GUID Guid();
  std::vector<std::uint8_t> Bytes();
  std::string Text();

  // Every field was there.
  bool ok() const { return ok_; }
  // The bytes not read yet.
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(at_); }

 private:
  // The next n bytes, or an empty span (and ok() false) when fewer remain.
  std::span<const std::uint8_t> Take(std::size_t n);

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace vh::com
