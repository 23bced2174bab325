/*
 * Opens, sizes, allocates and reads the file in one pass; the handle is closed on every path, and
 * a block is returned only when the whole file was read.
 */
#include "LoadFile.h"

HGLOBAL LoadFile(LPCWSTR cFileName, DWORD* pdwSize, DWORD dwShare, DWORD dwDisposition) {
  *pdwSize = 0;
  HANDLE hFile = CreateFileW(cFileName, GENERIC_READ, dwShare, nullptr, dwDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return nullptr;
  DWORD dwHigh = 0;
  const DWORD dwSize = GetFileSize(hFile, &dwHigh);
  HGLOBAL hBlock = nullptr;
  if (dwSize != INVALID_FILE_SIZE && dwSize != 0 && dwHigh == 0) hBlock = GlobalAlloc(GHND, dwSize);
  if (hBlock != nullptr) {
    DWORD dwRead = 0;
    const BOOL bRead = ReadFile(hFile, GlobalLock(hBlock), dwSize, &dwRead, nullptr);
    GlobalUnlock(hBlock);
    // A failed or short read frees the block, so the caller gets null and a size of zero.
    if (!bRead || dwRead != dwSize) {
      GlobalFree(hBlock);
      hBlock = nullptr;
    } else {
      *pdwSize = dwSize;
    }
  }
  CloseHandle(hFile);
  return hBlock;
}
