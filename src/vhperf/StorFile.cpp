/*
 * Locks the block, writes its first dwSize bytes through a fresh handle, then closes and unlocks;
 * a block that cannot be locked fails before any file is opened.
 */
#include "StorFile.h"

BOOL StorFile(LPCWSTR cFileName, HGLOBAL hBlock, DWORD dwSize, DWORD dwShare, DWORD dwDisposition) {
  LPVOID pData = GlobalLock(hBlock);
  if (pData == nullptr) return FALSE;
  BOOL bStored = FALSE;
  HANDLE hFile = CreateFileW(cFileName, GENERIC_WRITE, dwShare, nullptr, dwDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile != INVALID_HANDLE_VALUE) {
    DWORD dwWritten = 0;
    // A partial write counts as failure.
    bStored = WriteFile(hFile, pData, dwSize, &dwWritten, nullptr) && dwWritten == dwSize;
    CloseHandle(hFile);
  }
  GlobalUnlock(hBlock);
  return bStored;
}
