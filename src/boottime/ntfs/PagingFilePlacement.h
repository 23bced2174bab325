// The paging-file placement stage: the paging file moved to a fixed target
// area at the end of the volume, and the rest of that area kept free.
#pragma once

#include "ntfssubs.h"

// Prints its stage header; sets *plPageOpt to 0 when the paging file is
// placed and its area clear, or when placement cannot be done. The MFT's
// first cluster and size are accepted and not used.
BOOL PlaceVerifyPagingFile(LONG lStageNumber, LONGLONG llPageFileFRN, LONGLONG* pllPageFileZone,
                           const BYTE* pMftBitmap, LONGLONG MFTStartingLcn, LONGLONG MFTNumberOfClusters,
                           LONG* plPageOpt);
