// The update-sequence fixups of a file record. On disk the last word of
// every 512-byte stride holds the update sequence number and the array
// keeps the words it replaced; in memory the record is in its plain form.
#include <cstring>

#include "ntfssubs.h"

namespace {

USHORT WordAt(const BYTE* p) {
  USHORT word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

void PutWord(BYTE* p, USHORT word) { std::memcpy(p, &word, sizeof word); }

// The array lies inside the record and names no stride beyond it.
bool ArrayFits(const MULTI_SECTOR_HEADER* header) {
  const LONGLONG offset = header->UpdateSequenceArrayOffset;
  const LONGLONG words = header->UpdateSequenceArraySize;
  return words >= 1 && offset >= static_cast<LONGLONG>(sizeof(MULTI_SECTOR_HEADER)) &&
         offset + 2 * words <= VolData.BytesPerFRS && kUsaStride * (words - 1) <= VolData.BytesPerFRS;
}

void ReportBadRecord(const BYTE* record, USHORT usn) {
  swprintf(cOutline, u"AdjustUSA->Bad File Record: %ld (Usn=%d)", VolData.FileRecordNumber, usn);
  MemDump(record, static_cast<LONG>(VolData.BytesPerFRS), cOutline);
}

}  // namespace

BOOL AdjustUSA(PVOID pFrs) {
  auto* record = static_cast<BYTE*>(pFrs);
  const auto* header = static_cast<const MULTI_SECTOR_HEADER*>(pFrs);
  if (!ArrayFits(header)) {
    ReportBadRecord(record, 0);
    return FALSE;
  }
  BYTE* usa = record + header->UpdateSequenceArrayOffset;
  const USHORT usn = WordAt(usa);
  const LONGLONG words = header->UpdateSequenceArraySize;
  for (LONGLONG i = 1; i < words; ++i) {
    if (WordAt(record + kUsaStride * i - 2) != usn) {
      ReportBadRecord(record, usn);
      return FALSE;
    }
  }
  for (LONGLONG i = 1; i < words; ++i) PutWord(record + kUsaStride * i - 2, WordAt(usa + 2 * i));
  return TRUE;
}

BOOL EncodeUSA(PVOID pFrs) {
  auto* record = static_cast<BYTE*>(pFrs);
  const auto* header = static_cast<const MULTI_SECTOR_HEADER*>(pFrs);
  // A damaged header would make the fixups write outside the record.
  if (!ArrayFits(header)) return FALSE;
  BYTE* usa = record + header->UpdateSequenceArrayOffset;
  const USHORT usn = WordAt(usa);
  const LONGLONG words = header->UpdateSequenceArraySize;
  for (LONGLONG i = 1; i < words; ++i) {
    BYTE* last = record + kUsaStride * i - 2;
    PutWord(usa + 2 * i, WordAt(last));
    PutWord(last, usn);
  }
  return TRUE;
}
