// The run sequence of the FAT program and the volume's initialization and
// release around it.
#pragma once

#include "ProgramGlobals.h"

// The volume's figures below this count belong to a 12-bit FAT.
inline constexpr LONGLONG kFat12ClusterLimit = 4087;

BOOL Initialize(LPCWSTR pVolume);
BOOL InitializeDefrag();
void DisplayFatVolumeStats();
BOOL OffLineExit();
// The stages on the initialized volume; FALSE when the operator cancelled
// or a step failed.
BOOL OffLineDefrag();

// Paging-file work asked for by the paging-file option, done while the
// volume is initialized.
BOOL PreparePagingFiles();
