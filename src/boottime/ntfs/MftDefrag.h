// The MFT and metadata stages of the stage driver: the MFT's extents lined
// up behind its first one, and the file system's own files (records 4, 9,
// 10 and the files under the metadata extension directory) moved into the
// attribute target area.
#pragma once

#include "ntfssubs.h"

// Prints its stage header; sets *plMFTOpt to 0 once the MFT needs no more
// work. The MFT's first cluster and size are taken from record 0 itself.
BOOL PartialDefragMFT(LONG lStageNumber, const BYTE* pMftBitmap, LONGLONG MFTStartingLcn,
                      LONGLONG MFTNumberOfClusters, LONG* plMFTOpt);
// Prints its stage header.
BOOL ZudozeZetaData(LONG lStageNumber, const BYTE* pMftBitmap);
// Clusters the metadata files hold (data and non-resident attributes);
// 0 when a record cannot be read.
LONGLONG GetMetadataClusterCount(const BYTE* pMftBitmap);
// Whether every run with clusters lies within LoBound..HiBound (inclusive).
BOOL AllClustersInZone(const EXTENT_LIST* pExtentList, LONGLONG NumberOfExtents, LONGLONG LoBound, LONGLONG HiBound);
