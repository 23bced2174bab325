// File records made by hand for the cases real volumes do not show: short
// names, damaged attributes, chosen mapping pairs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "NtfsRecords.h"

namespace vhtest::ntfsrecords {

// Builds one file record in a zeroed buffer twice the record size, so an attribute claiming more
// than 1024 bytes still points into owned memory. Attributes are appended in order at next_, and
// each append moves the end marker behind the new attribute.
class RecordBuilder {
 public:
  static constexpr size_t kBytes = 1024;

  RecordBuilder() : record_(2 * kBytes, 0) {
    auto* header = reinterpret_cast<FILE_RECORD_SEGMENT_HEADER*>(record_.data());
    std::memcpy(header->MultiSectorHeader.Signature, "FILE", 4);
    // Three entries: the sequence number and one per 512-byte sector of a 1024-byte record. Their
    // 6 bytes end at 0x36, rounded up to 0x38 for the first attribute.
    header->MultiSectorHeader.UpdateSequenceArrayOffset = 0x30;
    header->MultiSectorHeader.UpdateSequenceArraySize = 3;
    header->FirstAttributeOffset = 0x38;
    header->Flags = FILE_RECORD_SEGMENT_IN_USE;
    next_ = 0x38;
    End();
  }

  // Appends a resident attribute with the value; returns its offset.
  size_t Resident(ULONG type, const std::vector<std::uint8_t>& value, USHORT instance = 0) {
    // Rounded up to 8 bytes; e.g. header and value of 61 bytes take 64.
    const size_t length = (kResidentHeaderBytes + value.size() + 7) / 8 * 8;
    ATTRIBUTE_RECORD_HEADER* a = Append(type, length, instance);
    a->FormCode = RESIDENT_FORM;
    a->Form.Resident.ValueLength = static_cast<ULONG>(value.size());
    a->Form.Resident.ValueOffset = kResidentHeaderBytes;
    std::memcpy(reinterpret_cast<std::uint8_t*>(a) + kResidentHeaderBytes, value.data(), value.size());
    return Offset(a);
  }

  // Appends a non-resident attribute with the mapping pairs as given.
  size_t Nonresident(ULONG type, const std::vector<std::uint8_t>& pairs, LONGLONG allocated, USHORT instance = 0) {
    const size_t length = (kNonresidentHeaderBytes + pairs.size() + 7) / 8 * 8;
    ATTRIBUTE_RECORD_HEADER* a = Append(type, length, instance);
    a->FormCode = NONRESIDENT_FORM;
    a->Form.Nonresident.MappingPairsOffset = kNonresidentHeaderBytes;
    a->Form.Nonresident.AllocatedLength = allocated;
    std::memcpy(reinterpret_cast<std::uint8_t*>(a) + kNonresidentHeaderBytes, pairs.data(), pairs.size());
    return Offset(a);
  }

  // Appends an attribute header that claims the given length, and nothing else.
  void Damaged(ULONG type, ULONG recordLength) {
    // Only a 24-byte header is cleared and next_ moves by 24, whatever length the header then
    // claims: 0 or a length past the record.
    ATTRIBUTE_RECORD_HEADER* a = Append(type, 24, 0);
    a->RecordLength = recordLength;
  }

  static std::vector<std::uint8_t> FileName(LONGLONG parent, const std::u16string& name, UCHAR nameSpace) {
    // The FILE_NAME header, then the name as UTF-16; FileNameLength counts characters and keeps
    // only the low 8 bits.
    std::vector<std::uint8_t> value(kFileNameHeaderBytes + 2 * name.size(), 0);
    auto* fileName = reinterpret_cast<FILE_NAME*>(value.data());
    // The parent splits into a 32-bit low and a 16-bit high part; the sequence number stays 0.
    fileName->ParentDirectory.LowPart = static_cast<ULONG>(parent);
    fileName->ParentDirectory.HighPart = static_cast<USHORT>(parent >> 32);
    fileName->FileNameLength = static_cast<UCHAR>(name.size());
    fileName->Flags = nameSpace;
    std::memcpy(value.data() + kFileNameHeaderBytes, name.data(), 2 * name.size());
    return value;
  }

  std::uint8_t* data() { return record_.data(); }
  ATTRIBUTE_RECORD_HEADER* At(size_t offset) {
    return reinterpret_cast<ATTRIBUTE_RECORD_HEADER*>(record_.data() + offset);
  }

 private:
  ATTRIBUTE_RECORD_HEADER* Append(ULONG type, size_t length, USHORT instance) {
    auto* a = At(next_);
    // Clears the old end marker and whatever else lies in the new attribute's bytes.
    std::memset(a, 0, length);
    a->TypeCode = type;
    a->RecordLength = static_cast<ULONG>(length);
    a->Instance = instance;
    next_ += length;
    End();
    auto* header = reinterpret_cast<FILE_RECORD_SEGMENT_HEADER*>(record_.data());
    // Keeps NextAttributeInstance above every instance handed out so far.
    if (instance >= header->NextAttributeInstance) header->NextAttributeInstance = static_cast<USHORT>(instance + 1);
    return a;
  }
  void End() {
    const ULONG end = kAttrEnd;
    // Copied as four raw bytes after the last attribute; an earlier marker is overwritten by the
    // next Append.
    std::memcpy(record_.data() + next_, &end, 4);
  }
  size_t Offset(const ATTRIBUTE_RECORD_HEADER* a) const {
    return static_cast<size_t>(reinterpret_cast<const std::uint8_t*>(a) - record_.data());
  }

  std::vector<std::uint8_t> record_;
  size_t next_;
};

}  // namespace vhtest::ntfsrecords
