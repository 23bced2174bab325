// Win32 global memory blocks of the console facade, taken from the process
// heap (so the machine's heap limit applies). A fixed block's handle is its
// address; a movable block is reached through GlobalLock. Handles are
// checked: a stale or made-up handle fails with ERROR_INVALID_HANDLE.
#pragma once

#include "wintypes.h"

using HGLOBAL = HANDLE;

inline constexpr UINT GMEM_FIXED = 0x0;
inline constexpr UINT GMEM_MOVEABLE = 0x2;
inline constexpr UINT GMEM_ZEROINIT = 0x40;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Null on success; the handle itself when it could not be freed.
HGLOBAL GlobalFree(HGLOBAL hMem);
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE with ERROR_SUCCESS when this was
// the last lock, FALSE with ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
