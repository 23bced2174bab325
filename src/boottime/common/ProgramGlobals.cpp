/*
 * Defines the program-wide variables declared in ProgramGlobals.h with their starting values.
 * Options start at -1 (not given), flags FALSE, counts zero, and each handle and pointer null. The
 * paging-file record number, zone and bounds start at -1, the same no-value mark the options use.
 * Arrays without an initialiser start zero-filled as statics.
 */
#include "ProgramGlobals.h"

LONG lPageOpt = -1;
LONG lDirsOpt = -1;
LONG lFileOpt = -1;
LONG lMFTOpt = -1;
LONG lFilesPending = 0;
LONG lDirsPending = 0;
BOOL bMoveFiles = FALSE;
BOOL bMoveAttrs = FALSE;
BOOL bDfrgBoot = FALSE;
BOOL bKybd = FALSE;
BOOL bStartPause = FALSE;
BOOL bEndPause = FALSE;
BOOL bLast50 = FALSE;
BOOL bSkipFreeCheck = FALSE;
BOOL bShowEH = FALSE;
BOOL bWho = FALSE;
BOOL bExcludes = FALSE;
LONG lExcludes = 0;
WCHAR pExcludes[kExcludePatterns][kExcludeText];
LONGLONG glFileList[kFileListEntries];
LONGLONG glFileListX = 0;
LONGLONG llPageFileFRN = -1;
LONGLONG llPageFileZone = -1;
BOOL bDbgMsg = FALSE;
// Each handle and pointer pair here and below is filled together by one allocation, and both stay
// null until then.
HANDLE hOptions = nullptr;
WCHAR* ptOptions = nullptr;

HANDLE hMoveBuffer = nullptr;
BYTE* pMoveBuffer = nullptr;
HANDLE hFrsBuffer = nullptr;
BYTE* pFrsBuffer = nullptr;
HANDLE hExcludedFrns = nullptr;
LONGLONG* pExcludedFrns = nullptr;
LONGLONG llUsedFrns = 0;
LONGLONG llMaxFrns = 0;
HANDLE hVolumeBitMapExtent = nullptr;
EXTENT_LIST* pVolumeBitMapExtent = nullptr;
LONGLONG llVolumeBitMapExtents = 0;
HANDLE hPageFileNames = nullptr;
WCHAR* pPageFileNames = nullptr;
WCHAR cPageFile[kPageFileText];
BOOL bPageFileFound = FALSE;
LONGLONG llPageFileMin = -1;
LONGLONG llPageFileMax = -1;
HANDLE hLast50 = nullptr;
LAST_50* plLast50 = nullptr;
LONG lLast50 = 0;

WCHAR cOutline[kOutlineText];
// 86 blanks plus the terminator fill all 87 characters of kPadText.
WCHAR cPad[kPadText] = u"                                                                                      ";
WCHAR cProgress[kProgressText];
LONGLONG glFileStats[kFileStats];

LONGLONG llProgressMaximum = 0;
LONGLONG llProgressCurrent = 0;
LONGLONG llProgressFivePercent = 1;
LONGLONG llProgressPercentage = 0;
