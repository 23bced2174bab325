// AllocateMemory: the one way the boot-time programs obtain and grow buffers.
#include "Messages.h"

// Allocates a GHND block when *phMemory is null, otherwise resizes it to SizeInBytes, then locks
// it into *ppMemory when asked; zero size and each failure are reported and return FALSE.
BOOL AllocateMemory(DWORD SizeInBytes, HANDLE* phMemory, void** ppMemory) {
  if (SizeInBytes == 0) {
    REPORT_EF();
    return FALSE;
  }
  if (*phMemory == nullptr) {
    *phMemory = GlobalAlloc(GHND, SizeInBytes);
    if (*phMemory == nullptr) {
      REPORT_EF();
      return FALSE;
    }
  } else if (GlobalSize(*phMemory) != SizeInBytes) {
    // The lock is released before resizing, since the block may move.
    if (ppMemory != nullptr && *ppMemory != nullptr) GlobalUnlock(*phMemory);
    *phMemory = GlobalReAlloc(*phMemory, SizeInBytes, GHND);
    if (*phMemory == nullptr) {
      REPORT_EF();
      return FALSE;
    }
  }
  if (ppMemory != nullptr) {
    *ppMemory = GlobalLock(*phMemory);
    if (*ppMemory == nullptr) {
      REPORT_EH();
      return FALSE;
    }
  }
  return TRUE;
}
