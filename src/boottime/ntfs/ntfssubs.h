// The record layer of the NTFS program: file records fetched through the
// file system or straight from the MFT, their update-sequence fixups, the
// write-back of a record, the MFT bitmap and the mirror's end; and on top of
// it the attribute walk, mapping pairs and the extent lists of the current
// file. Every operation reports its own failures and returns FALSE.
#pragma once

#include <array>

#include "NtfsRecords.h"
#include "ProgramGlobals.h"

// ---- File records. ----

// The read window of GetFrs holds the records FileRecordLow <= n < FileRecordHi;
// both 0 when it is empty.
extern LONGLONG FileRecordLow;
extern LONGLONG FileRecordHi;
// Number of one bits of each byte value.
extern const std::array<BYTE, 256> CountBitsArray;
// Answer buffer of the file system's record query.
inline constexpr DWORD kFileRecordOutputBytes = 41440;
extern BYTE FileRecordOutputBuffer[kFileRecordOutputBytes];

// The record asked for when it is in use, otherwise a lower one in use; the
// number is replaced by the number of the record returned.
BOOL GetInUseFrs(HANDLE hVolume, LONGLONG* pFileRecordNumber, PVOID pFileRecord, ULONG uBytesPerFRS);
// The first record in use at or after *pFileRecordNumber, read through the
// window and fixed up. At the MFT's end: TRUE with a number >= TotalFileRecords
// and the record buffer untouched.
BOOL GetFrs(LONGLONG* pFileRecordNumber, const EXTENT_LIST* pMftExtentList, const BYTE* pMftBitmap, BYTE* pMftBuffer,
            PVOID pFileRecord);
// Disk form to plain form; FALSE (record untouched) when a stride does not
// carry the update sequence number.
BOOL AdjustUSA(PVOID pFrs);
// Plain form to disk form.
BOOL EncodeUSA(PVOID pFrs);
// Writes a record in plain form back to its place in the MFT. The window
// keeps the records it holds, the written one as written.
BOOL WriteUpdatedFRS(PVOID pFrs, LONGLONG FileRecordNumber);
// Whether one extent of the MFT holds the whole write unit of the record, so
// that WriteUpdatedFRS writes it in one transfer.
BOOL RecordUnitInOneExtent(LONGLONG FileRecordNumber);
BOOL GetMftBitmap();
BOOL GetMftMirror();

// ---- Attributes and extent lists. ----

// The first attribute of the type in the record (FindNextAttribute: after
// *ppAttribute), and its position among the record's attributes.
BOOL FindAttribute(ULONG TypeCode, PVOID pFrs, PATTRIBUTE_RECORD_HEADER* ppAttribute, ULONG uBytesPerFRS,
                   ULONG* pIndex);
BOOL FindNextAttribute(ULONG TypeCode, PVOID pFrs, PATTRIBUTE_RECORD_HEADER* ppAttribute, ULONG uBytesPerFRS,
                       ULONG* pIndex);
// The name of an attribute type; the long form carries the code.
LPCWSTR GetAttribName(ULONG TypeCode, BOOL bLongForm);

inline constexpr LONGLONG kNoByteLimit = 0x7FFFFFFFFFFFFFFFLL;
// Runs of a non-resident attribute's mapping pairs until *pBytesCounted
// reaches the limit; clusters of real runs are added to *pClusterTotal.
LONGLONG GetExtentCount(const ATTRIBUTE_RECORD_HEADER* pAttribute, LONGLONG* pBytesCounted, LONGLONG llBytesLimit,
                        LONGLONG* pClusterTotal);
// The first cluster an entry gets for a real run that would start before
// cluster 0: below -1, so that no one takes it for a hole.
inline constexpr LONGLONG kLcnBeforeVolume = -0x7FFFFFFFFFFFFFFFLL - 1;
// Decodes the runs into pList from entry *pNextEntry on.
void AddToExtentList(const ATTRIBUTE_RECORD_HEADER* pAttribute, EXTENT_LIST* pList, LONGLONG* pNextEntry,
                     LONGLONG* pLastRunEnd, LONGLONG* pBytesDecoded, LONGLONG llBytesLimit, LONGLONG* pFragments);
BOOL ExpandExtentListIfNeeded(LONGLONG llEntries);
// Whether the attribute's mapping pairs are exactly the runs of entries
// first..last, at the places the entries name and loaded from, ended by the
// terminating byte inside the attribute and covering its VCN range.
BOOL MappingPairsMatchList(const ATTRIBUTE_RECORD_HEADER* pAttribute, const EXTENT_LIST* pList, LONGLONG llFirst,
                           LONGLONG llLast);
// Writes the runs of entries first..last at p in their shortest form and the
// terminating byte; the position after it, or null when pLimit comes first.
BYTE* EncodeMappingPairs(const EXTENT_LIST* pList, LONGLONG llFirst, LONGLONG llLast, BYTE* p, const BYTE* pLimit);

// The file-system builder: one attribute type of the current file (0: its data).
// Clears the current file's extent counts and size; its classification stays.
void ClearCurrentFileCounts();
// Clears the counts and size and the classification flags as well.
void ClearCurrentFileFigures();
BOOL GetExtentList(ULONG TypeCode);
BOOL GetLargeFileExtentList(const ATTRIBUTE_RECORD_HEADER* pAttribute);
BOOL GetHugeFileExtentList(const ATTRIBUTE_RECORD_HEADER* pAttributeList, ULONG TypeCode);
BOOL GetMegaFileExtentList(const ATTRIBUTE_RECORD_HEADER* pAttributeList, ULONG TypeCode);
BOOL GetExtentListFromMultipleFileRecords(const LONGLONG* pRecordNumbers, LONGLONG llCount, ULONG TypeCode);
// The MFT's data extents, with one more entry spanning the mirror to the end
// of the upper-case table.
BOOL GetSystemsExtentList();

// The manual builder: the data list and the attribute list of the current
// file, each extent tagged with its record, type and instance.
BOOL ManualGetExtentList(ULONG TypeCode);
BOOL ExtractAttribute(const ATTRIBUTE_RECORD_HEADER* pFirstAttribute, LONGLONG FileRecordNumber, ULONG Instance,
                      LPCWSTR pTitle);
BOOL ExtractMultipleFRSAttributes(const BYTE* pFirstEntry, const BYTE* pEntriesEnd, const BYTE* pMftBitmap);
// The value of a non-resident attribute in a new block; the caller frees it.
BOOL LoadExtentDataToMem(const ATTRIBUTE_RECORD_HEADER* pAttribute, HANDLE* phData, BYTE** ppData);
BOOL CheckFragged(const EXTENT_LIST* pList, BOOL* pbFragmented, LONGLONG llEntries, LONGLONG* pFragments,
                  LONGLONG* pLowestLcn);
