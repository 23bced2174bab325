// Names of directory entries and the lookup of a named entry.
#include "FatDirEntries.h"

namespace {

// This mark is set in the sequence byte of the long-name entry that holds the name's last piece.
constexpr BYTE kLastLongEntryMark = 0x40;
constexpr size_t kCharsPerLongEntry = 13;
// The room a name has: its slot in the walk keeps a backslash after it.
constexpr size_t kLongestName = kFatNameText - 2;

WCHAR Le16(const BYTE* p) { return static_cast<WCHAR>(p[0] | (p[1] << 8)); }

// The 13 characters of one long-name entry: 5 at offset 1, 6 at 14, 2 at 28.
void LongNamePiece(const BYTE* pEntry, WCHAR* pOut) {
  for (size_t i = 0; i < 5; ++i) pOut[i] = Le16(pEntry + 1 + 2 * i);
  for (size_t i = 0; i < 6; ++i) pOut[5 + i] = Le16(pEntry + 14 + 2 * i);
  for (size_t i = 0; i < 2; ++i) pOut[11 + i] = Le16(pEntry + 28 + 2 * i);
}

bool UsableLongNameEntry(const BYTE* pEntry) { return IsLongNameEntry(pEntry) && pEntry[0] != kDeletedEntry; }

void LongName(const BYTE* pBase, const BYTE* pEntry, LPWSTR pName) {
  // One extra piece of room past kLongestName lets the last piece be written whole before the
  // length is cut back.
  WCHAR cName[kLongestName + kCharsPerLongEntry + 1] = {};
  size_t length = 0;
  // Long-name entries lie before their short entry in reverse order, so stepping back gives the
  // pieces in order: the entry just before holds characters 0 to 12.
  for (const BYTE* p = pEntry - kDirEntryBytes; p >= pBase && UsableLongNameEntry(p) && length < kLongestName;
       p -= kDirEntryBytes) {
    LongNamePiece(p, cName + length);
    length += kCharsPerLongEntry;
    if ((p[0] & 0xF0) == kLastLongEntryMark) break;
  }
  if (length > kLongestName) length = kLongestName;
  cName[length] = 0;
  // wcscpy stops at the name's own 0 inside a piece, so a 16-character name read from two pieces
  // stays 16 long.
  wcscpy(pName, cName);
}

void ShortName(const BYTE* pEntry, LPWSTR pName) {
  size_t n = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (pEntry[i] == u' ') continue;
    // Spaces pad the 8-byte name and the 3-byte extension, so "README  TXT" gives "README.TXT".
    // Bytes are widened unchanged, except that kDeletedEntry shows as '~'.
    pName[n++] = pEntry[i] == kDeletedEntry ? u'~' : static_cast<WCHAR>(pEntry[i]);
  }
  if (pEntry[8] != u' ') {
    pName[n++] = u'.';
    for (size_t i = 8; i < 11; ++i) {
      if (pEntry[i] != u' ') pName[n++] = static_cast<WCHAR>(pEntry[i]);
    }
  }
  pName[n] = 0;
}

}  // namespace

ULONG EntryFirstCluster(const BYTE* pEntry) {
  const ULONG low = pEntry[26] | (pEntry[27] << 8);
  if (VolData.FileSystem != FS_FAT32) return low;
  // FAT32 adds a high word at bytes 20-21: 01 00 there and 34 12 at bytes 26-27 give 0x00011234.
  return ((pEntry[20] | (pEntry[21] << 8)) << 16) | low;
}

void SetEntryFirstCluster(BYTE* pEntry, ULONG Cluster) {
  pEntry[26] = static_cast<BYTE>(Cluster);
  pEntry[27] = static_cast<BYTE>(Cluster >> 8);
  // On other FAT types, bytes 20-21 are left as they are.
  if (VolData.FileSystem != FS_FAT32) return;
  pEntry[20] = static_cast<BYTE>(Cluster >> 16);
  pEntry[21] = static_cast<BYTE>(Cluster >> 24);
}

bool IsDotEntry(const BYTE* pEntry) {
  if (pEntry[0] != u'.') return false;
  // True only for "." or "..", padded with spaces through byte 10.
  for (size_t i = pEntry[1] == u'.' ? 2 : 1; i < 11; ++i) {
    if (pEntry[i] != u' ') return false;
  }
  return true;
}

BOOL GetUnicodeName(const BYTE* pBase, const BYTE* pEntry, LPWSTR pName) {
  const BYTE* pPrevious = pEntry - kDirEntryBytes;
  // The long name is used only when a live long-name entry lies right before the entry in the same
  // copy.
  if (pEntry > pBase && UsableLongNameEntry(pPrevious)) {
    LongName(pBase, pEntry, pName);
  } else {
    ShortName(pEntry, pName);
  }
  return TRUE;
}

BOOL LocateDirEntry(HANDLE hDirectory, LPCWSTR pName, BOOL bDirectoriesOnly, LONGLONG* pOffset) {
  const auto* pBase = static_cast<const BYTE*>(GlobalLock(hDirectory));
  if (pBase == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  TRACE_CALL(8, u"LocateDirEntry", u"scan");
  // The scan covers the whole block unless an end-of-directory entry comes first, and the first
  // matching name wins.
  const size_t entries = GlobalSize(hDirectory) / kDirEntryBytes;
  BOOL bFound = FALSE;
  for (size_t i = 0; i < entries && !bFound; ++i) {
    const BYTE* pEntry = pBase + i * kDirEntryBytes;
    if (pEntry[0] == kEndOfDirectory) break;
    if (pEntry[0] == kDeletedEntry) continue;
    const BYTE attributes = EntryAttributes(pEntry);
    // Directory-only lookups skip files; otherwise only volume labels are skipped.
    if (bDirectoriesOnly ? (attributes & kAttributeDirectory) == 0 : (attributes & kAttributeVolumeLabel) != 0) {
      continue;
    }
    WCHAR cName[kFatNameText];
    TRACE_CALL(8, u"LocateDirEntry", u"GetUnicodeName");
    GetUnicodeName(pBase, pEntry, cName);
    if (_wcsicmp(cName, pName) == 0) {
      *pOffset = static_cast<LONGLONG>(i * kDirEntryBytes);
      bFound = TRUE;
    }
  }
  GlobalUnlock(hDirectory);
  return bFound;
}
