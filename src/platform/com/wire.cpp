/*
 * Writes numbers least significant byte first and counted strings as a 32-bit length followed by
 * the bytes, and reads them back through Take, which checks every field against what remains.
 */
#include "com/wire.h"

namespace vh::com {

void WireWriter::U16(std::uint16_t value) {
  // Example: 0x1234 is written as 0x34, then 0x12.
  for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void WireWriter::U32(std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void WireWriter::U64(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void WireWriter::Guid(const GUID& value) {
  U32(value.Data1);
  U16(value.Data2);
  U16(value.Data3);
  // Data4 is copied raw, so a GUID is 16 bytes on the wire: 4, 2, 2, then 8.
  bytes_.insert(bytes_.end(), value.Data4, value.Data4 + 8);
}

void WireWriter::Bytes(const void* data, std::size_t size) {
  U32(static_cast<std::uint32_t>(size));
  const auto* first = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), first, first + size);
}

std::span<const std::uint8_t> WireReader::Take(std::size_t n) {
  // Subtracting instead of comparing at_ + n keeps a huge n from a damaged count from wrapping
  // around, and once ok_ is false every later Take fails too.
  if (!ok_ || bytes_.size() - at_ < n) {
    ok_ = false;
    return {};
  }
  auto taken = bytes_.subspan(at_, n);
  at_ += n;
  return taken;
}

std::uint8_t WireReader::U8() {
  auto b = Take(1);
  // A failed Take gives an empty span, so the field reads as 0.
  return b.empty() ? 0 : b[0];
}

std::uint16_t WireReader::U16() {
  auto b = Take(2);
  return b.empty() ? 0 : static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t WireReader::U32() {
  auto b = Take(4);
  std::uint32_t value = 0;
  // The loop runs over the bytes actually taken, so a short read yields 0.
  for (std::size_t i = 0; i < b.size(); ++i) value |= static_cast<std::uint32_t>(b[i]) << (8 * i);
  return value;
}

std::uint64_t WireReader::U64() {
  auto b = Take(8);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < b.size(); ++i) value |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  return value;
}

GUID WireReader::Guid() {
  GUID value{};
  value.Data1 = U32();
  value.Data2 = U16();
  value.Data3 = U16();
  auto tail = Take(8);
  // After a short read Data4 stays zero, like the other parts.
  for (std::size_t i = 0; i < tail.size(); ++i) value.Data4[i] = tail[i];
  return value;
}

std::vector<std::uint8_t> WireReader::Bytes() {
  std::uint32_t size = U32();
  // A count larger than what remains fails the reader and gives an empty vector instead of reading
  // past the message.
  auto b = Take(size);
  return {b.begin(), b.end()};
}

std::string WireReader::Text() {
  auto b = Bytes();
  return {b.begin(), b.end()};
}

}  // namespace vh::com
