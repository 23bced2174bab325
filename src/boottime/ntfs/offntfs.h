// The run sequence of the NTFS boot-time program and the volume's
// initialization and release around it.
#pragma once

#include "ProgramGlobals.h"

BOOL Initialize(LPCWSTR pVolume);
BOOL InitializeDefrag();
BOOL GetNtfsVolumeStats();
BOOL IsVolumeDirty();
void DisplayNtfsVolumeStats();
BOOL OffLineExit();

// Paging-file work asked for by the paging-file option, done while the
// volume is initialized.
BOOL PreparePagingFiles();
