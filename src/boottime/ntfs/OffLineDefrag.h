// The stage driver of the NTFS program and the stages it runs itself: it
// keeps the MFT zone, gathers the volume's files and runs the MFT, paging-
// file, directory and file stages one after the other under rising stage
// numbers, then the last-files report and the summary. Every stage answers FALSE when the
// driver has to end: an error it reported, or an abort the operator confirmed.
#pragma once

#include "StageLoop.h"

// What the stages of one run share.
struct DEFRAG_RUN {
  LONG lStageNumber;  // the last stage started; the first one shown is 0
  const BYTE* pMftBitmap;
  LONGLONG MFTStartingLcn;
  LONGLONG FilesOnDisk;  // counted by the gathering pass, the root directory included
  LONGLONG DirsOnDisk;
  LONGLONG NumberDirClusters;
  LONGLONG NumberAttClusters;
  DWORD dwDirFlags;  // what the gathering collects: 1 file work, 2 directory work
  LONGLONG lKbdCheck;
  LONGLONG llPageFileClusterCount;
  LONGLONG llPageFileExtentCount;
};

// Only the root directory was found: the file stages have nothing to do.
inline BOOL NoFilesGathered(const DEFRAG_RUN* pRun) { return pRun->FilesOnDisk <= 1; }

// TRUE when the run reached the end of the summary.
BOOL OffLineDefrag();

// Clears a reason (2 MFT work, 4 paging-file work) from both pending sets;
// the file or directory option goes to 0 once nothing asks for it.
void DropReason(LONG lReason);
// MFT minimization under its own number.
BOOL MinimizeMft(DEFRAG_RUN* pRun);
// Metadata minimization under its own number.
BOOL MinimizeMetadata(DEFRAG_RUN* pRun);
// MFT minimization followed by metadata minimization, each under its own number.
BOOL MinimizeMftAndMetadata(DEFRAG_RUN* pRun);
// Paging-file placement is asked for and can be done: a paging file was found and its number is known.
BOOL PlacementWanted();
BOOL PlacePagingFile(DEFRAG_RUN* pRun);

BOOL GatherVolumeData(DEFRAG_RUN* pRun);
BOOL ZudozeListedFiles(DEFRAG_RUN* pRun);
BOOL RunFullFilePasses(DEFRAG_RUN* pRun);
BOOL MinimizePagingFileFragments(DEFRAG_RUN* pRun);
