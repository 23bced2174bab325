// Reads a whole file into a movable global memory block.
#pragma once

#include "win32/win32api.h"

// Opens the file with read access and the given sharing and disposition.
// Null when the file cannot be opened, is empty or larger than 4 GB, or
// cannot be allocated or read; otherwise the zero-filled block holding the
// file, its size in *pdwSize.
HGLOBAL LoadFile(LPCWSTR cFileName, DWORD* pdwSize, DWORD dwShare, DWORD dwDisposition);
