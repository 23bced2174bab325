// Program-wide variables of the NTFS boot-time program that several parts
// of it read or write: run options, shared work buffers and lists, shared
// output buffers. Options hold -1 until given.
#pragma once

#include "Messages.h"
#include "VolData.h"

// Run options.
extern LONG lPageOpt;   // -1 not given, 0 keep, 1 zero, 2 minimize fragments, 3 place
extern LONG lDirsOpt;   // -1 not given, 0 none, 1 free space, 2 toward 0, 3 MFT zone, 4 after the mirror
extern LONG lFileOpt;   // -1 not given, 0 none, 1 full, 2 listed files only
extern LONG lMFTOpt;    // -1 not given, 0 none, 1 minimize fragments
extern LONG lFilesPending;  // bits: 1 asked for, 2 MFT work needs it, 4 paging-file work needs it
extern LONG lDirsPending;
extern BOOL bMoveFiles;
extern BOOL bMoveAttrs;
extern BOOL bDfrgBoot;
extern BOOL bKybd;
extern BOOL bStartPause;
extern BOOL bEndPause;
extern BOOL bLast50;
extern BOOL bSkipFreeCheck;
extern BOOL bShowEH;
extern BOOL bWho;
extern BOOL bExcludes;
extern LONG lExcludes;
inline constexpr size_t kExcludePatterns = 25;
inline constexpr size_t kExcludeText = 87;
extern WCHAR pExcludes[kExcludePatterns][kExcludeText];
inline constexpr size_t kFileListEntries = 64;
extern LONGLONG glFileList[kFileListEntries];
extern LONGLONG glFileListX;
extern LONGLONG llPageFileFRN;
extern LONGLONG llPageFileZone;
extern BOOL bDbgMsg;
inline constexpr size_t kOptionsText = 1025;
extern HANDLE hOptions;
extern WCHAR* ptOptions;

// Shared work buffers and lists.
extern HANDLE hMoveBuffer;
extern BYTE* pMoveBuffer;
extern HANDLE hFrsBuffer;
extern BYTE* pFrsBuffer;
extern HANDLE hExcludedFrns;
extern LONGLONG* pExcludedFrns;
extern LONGLONG llUsedFrns;
extern LONGLONG llMaxFrns;
extern HANDLE hVolumeBitMapExtent;
extern EXTENT_LIST* pVolumeBitMapExtent;
extern LONGLONG llVolumeBitMapExtents;
extern HANDLE hPageFileNames;
extern WCHAR* pPageFileNames;
inline constexpr size_t kPageFileText = 256;
extern WCHAR cPageFile[kPageFileText];
extern BOOL bPageFileFound;
extern LONGLONG llPageFileMin;
extern LONGLONG llPageFileMax;
extern HANDLE hLast50;
extern LAST_50* plLast50;
extern LONG lLast50;

// Shared output buffers.
inline constexpr size_t kOutlineText = 33100;
extern WCHAR cOutline[kOutlineText];
inline constexpr size_t kPadText = 87;
extern WCHAR cPad[kPadText];  // 86 blanks
inline constexpr size_t kProgressText = 30;
extern WCHAR cProgress[kProgressText];
inline constexpr size_t kFileStats = 128;
extern LONGLONG glFileStats[kFileStats];
// The category of a move, the index of its counter: the kind in bits 0-2,
// and for directories and files whether they were compressed or fragmented.
inline constexpr LONG kMovedKindMask = 7;
inline constexpr LONG kMovedDirectory = 1;
inline constexpr LONG kMovedFile = 2;
inline constexpr LONG kMovedAttributes = 3;
inline constexpr LONG kMovedDataExtent = 4;
inline constexpr LONG kMovedCompressed = 8;
inline constexpr LONG kMovedFragmented = 16;

// The global progress: the 100% mark, steps done, steps between two
// displays and the last percentage computed.
extern LONGLONG llProgressMaximum;
extern LONGLONG llProgressCurrent;
extern LONGLONG llProgressFivePercent;
extern LONGLONG llProgressPercentage;
