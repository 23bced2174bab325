// Bounds of the walks over a file record's attributes and an attribute
// list's entries. A damaged record must end a walk, never lead it outside the
// buffer: an attribute or entry counts only when it lies wholly inside the
// bytes being walked and its lengths agree with its form.
#pragma once

#include "NtfsRecords.h"

// Bytes from p up to the limit; 0 when p is at or past it.
inline LONGLONG BytesLeft(const BYTE* p, const BYTE* limit) { return p < limit ? limit - p : 0; }

// The attribute starting at p, or null at the end marker, at the limit, or
// where no sound attribute record starts.
inline const ATTRIBUTE_RECORD_HEADER* AttributeAt(const BYTE* p, const BYTE* limit) {
  const LONGLONG left = BytesLeft(p, limit);
  if (left < 16) return nullptr;
  const auto* a = reinterpret_cast<const ATTRIBUTE_RECORD_HEADER*>(p);
  if (a->TypeCode == kAttrEnd) return nullptr;
  const LONGLONG length = a->RecordLength;
  if (length % 8 != 0 || length > left) return nullptr;
  if (a->NameLength != 0 && a->NameOffset + 2LL * a->NameLength > length) return nullptr;
  if (a->FormCode == RESIDENT_FORM) {
    if (length < kResidentHeaderBytes) return nullptr;
    if (static_cast<LONGLONG>(a->Form.Resident.ValueOffset) + a->Form.Resident.ValueLength > length) return nullptr;
    return a;
  }
  if (a->FormCode == NONRESIDENT_FORM) {
    if (length < kNonresidentHeaderBytes || a->Form.Nonresident.MappingPairsOffset > length) return nullptr;
    return a;
  }
  return nullptr;
}

inline const BYTE* AttributeEnd(const ATTRIBUTE_RECORD_HEADER* a) {
  return reinterpret_cast<const BYTE*>(a) + a->RecordLength;
}

// The first attribute of a record of `bytes` bytes, or null.
inline const ATTRIBUTE_RECORD_HEADER* FirstAttributeOf(const void* pFrs, LONGLONG bytes) {
  const auto* record = static_cast<const BYTE*>(pFrs);
  const auto* header = static_cast<const FILE_RECORD_SEGMENT_HEADER*>(pFrs);
  if (header->FirstAttributeOffset >= bytes) return nullptr;
  return AttributeAt(record + header->FirstAttributeOffset, record + bytes);
}

inline const BYTE* ResidentValue(const ATTRIBUTE_RECORD_HEADER* a) {
  return reinterpret_cast<const BYTE*>(a) + a->Form.Resident.ValueOffset;
}

// The attribute list entry starting at p, or null at the end of the entries,
// at an entry of type 0 (the zero-filled space after the last entry), or
// where no sound entry starts.
inline const ATTRIBUTE_LIST_ENTRY* ListEntryAt(const BYTE* p, const BYTE* end) {
  const LONGLONG left = BytesLeft(p, end);
  if (left < kAttributeListEntryHeaderBytes) return nullptr;
  const auto* e = reinterpret_cast<const ATTRIBUTE_LIST_ENTRY*>(p);
  if (e->AttributeTypeCode == kAttrUnused) return nullptr;
  if (e->RecordLength < kAttributeListEntryHeaderBytes || e->RecordLength > left) return nullptr;
  return e;
}

inline const BYTE* NextListEntry(const ATTRIBUTE_LIST_ENTRY* e) {
  return reinterpret_cast<const BYTE*>(e) + e->RecordLength;
}
