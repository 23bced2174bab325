// Writes a memory block to a file.
#pragma once

#include "win32/win32api.h"

// Opens the file with write access and the given sharing and disposition
// and writes the block's first dwSize bytes from the file's start. TRUE only
// when every byte was written.
BOOL StorFile(LPCWSTR cFileName, HGLOBAL hBlock, DWORD dwSize, DWORD dwShare, DWORD dwDisposition);
