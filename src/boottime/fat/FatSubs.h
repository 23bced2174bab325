// What the FAT program asks of the file system besides detection and sizes:
// a file or directory opened by its path, and its extent list from the
// file system's retrieval pointers (used for the FAT32 root directory).
#pragma once

#include "ProgramGlobals.h"

namespace FatSubs {

// Opens VolData.cFileName without data access (as a directory when
// VolData.bDirectory is set) after closing the file opened before. FALSE,
// with a line in the log, when it cannot be opened.
BOOL OpenFatFile();
// The file opened last, or INVALID_HANDLE_VALUE.
HANDLE OpenedFile();
void CloseFatFile();

}  // namespace FatSubs

// VolData's current extent list from the retrieval pointers of the file
// opened last, merged where runs touch.
BOOL GetFatExtentList();
