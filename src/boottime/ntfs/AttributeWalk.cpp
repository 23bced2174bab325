// Walking the attribute records of one file record, and the names of the
// attribute types.
#include "RecordWalk.h"
#include "ntfssubs.h"

namespace {

// The first attribute of the type from pStart on, counting positions from ulIndex.
BOOL FindFrom(ULONG TypeCode, const BYTE* pStart, const BYTE* pLimit, ULONG ulIndex,
              PATTRIBUTE_RECORD_HEADER* ppAttribute, ULONG* pIndex) {
  // Each step moves to the attribute after the current one, and ulIndex rises for every attribute
  // passed, matching or not, so the index is the position among all attributes; the loop ends when
  // AttributeAt yields null.
  for (const ATTRIBUTE_RECORD_HEADER* a = AttributeAt(pStart, pLimit); a != nullptr;
       a = AttributeAt(AttributeEnd(a), pLimit), ++ulIndex) {
    if (a->TypeCode == TypeCode) {
      *ppAttribute = const_cast<PATTRIBUTE_RECORD_HEADER>(a);
      *pIndex = ulIndex;
      return TRUE;
    }
  }
  // No match leaves *ppAttribute and *pIndex as they were.
  return FALSE;
}

struct AttributeName {
  ULONG TypeCode;
  LPCWSTR LongForm;
  LPCWSTR ShortForm;
};

// The lookup scans this table in order by TypeCode; the long form adds the type code, the short
// form is the bare name.
constexpr AttributeName kAttributeNames[] = {
    {kAttrUnused, u"$UNUSED(0x00)", u"$UNUSED"},
    {kAttrStandardInformation, u"$STANDARD_INFORMATION(0x10)", u"$STANDARD_INFORMATION"},
    {kAttrAttributeList, u"$ATTRIBUTE_LIST(0x20)", u"$ATTRIBUTE_LIST"},
    {kAttrFileName, u"$FILE_NAME(0x30)", u"$FILE_NAME"},
    {kAttrVolumeVersion, u"$VOLUME_VERSION(0x40)", u"$VOLUME_VERSION"},
    {kAttrSecurityDescriptor, u"$SECURITY_DESCRIPTOR(0x50)", u"$SECURITY_DESCRIPTOR"},
    {kAttrVolumeName, u"$VOLUME_NAME(0x60)", u"$VOLUME_NAME"},
    {kAttrVolumeInformation, u"$VOLUME_INFORMATION(0x70)", u"$VOLUME_INFORMATION"},
    {kAttrData, u"$DATA  (0x80)", u"$DATA"},
    {kAttrIndexRoot, u"$INDEX_ROOT(0x90)", u"$INDEX_ROOT"},
    {kAttrIndexAllocation, u"$INDEX_ALLOCATION(0xA0)", u"$INDEX_ALLOCATION"},
    {kAttrBitmap, u"$BITMAP(0xB0)", u"$BITMAP"},
    {kAttrSymbolicLink, u"$SYMBOLIC_LINK(0xC0)", u"$SYMBOLIC_LINK"},
    {kAttrEaInformation, u"$EA_INFORMATION(0xD0)", u"$EA_INFORMATION"},
    {kAttrEa, u"$EA    (0xE0)", u"$EA"},
    {kAttrFirstUserDefined, u"$FIRST_USER_DEFINED_ATTRIBUTE(0x100)", u"$FIRST_USER_DEFINED_ATTRIBUTE"},
    {kAttrEnd, u"$END(0xFFFFFFFF)", u"$END"},
};

}  // namespace

BOOL FindAttribute(ULONG TypeCode, PVOID pFrs, PATTRIBUTE_RECORD_HEADER* ppAttribute, ULONG uBytesPerFRS,
                   ULONG* pIndex) {
  const auto* record = static_cast<const BYTE*>(pFrs);
  const auto* header = static_cast<const FILE_RECORD_SEGMENT_HEADER*>(pFrs);
  // The search starts at the record's first attribute with position 0 and is bounded by the end of
  // the record, uBytesPerFRS bytes from its start.
  return FindFrom(TypeCode, record + header->FirstAttributeOffset, record + uBytesPerFRS, 0, ppAttribute, pIndex);
}

BOOL FindNextAttribute(ULONG TypeCode, PVOID pFrs, PATTRIBUTE_RECORD_HEADER* ppAttribute, ULONG uBytesPerFRS,
                       ULONG* pIndex) {
  // With no previous attribute there is nothing to resume from, so FALSE is returned without a
  // search.
  if (*ppAttribute == nullptr) return FALSE;
  const auto* record = static_cast<const BYTE*>(pFrs);
  // The search resumes just after the previous attribute, counting on from its position, e.g. a
  // match at position 2 makes the next search start counting at 3.
  return FindFrom(TypeCode, AttributeEnd(*ppAttribute), record + uBytesPerFRS, *pIndex + 1, ppAttribute, pIndex);
}

LPCWSTR GetAttribName(ULONG TypeCode, BOOL bLongForm) {
  for (const AttributeName& name : kAttributeNames) {
    if (name.TypeCode == TypeCode) return bLongForm ? name.LongForm : name.ShortForm;
  }
  // An unlisted type gets fixed text instead of null, so callers can print the result directly.
  return u"ERROR! UNKNOWN ATTRIBUTE TYPE!";
}
