/*
 * Builds, copies and checks the global-memory blocks that carry commands. MakeDataBlock lays the
 * header and the payload into a zeroed block. CopyDataBlock duplicates any block byte for byte.
 * ReadDataBlockHeader is the check a receiver runs before it trusts a block's header or its
 * DataLength. Each function locks a block only for its own copy and unlocks it before returning.
 */
#include "DataBlock.h"

#include <cstring>

FORMATETC DataBlockFormat() { return FORMATETC{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

HGLOBAL MakeDataBlock(DWORD dwCommand, const void* pPayload, DWORD dwLength, REFGUID clientId, DWORD dwSequence,
                      DWORD dwAckMode) {
  // GHND zeroes the block, so the slack bytes and Check stay 0; a 104-byte payload gives 44 + 104
  // + 4 = 152 bytes.
  HGLOBAL hBlock = GlobalAlloc(GHND, sizeof(DATA_BLOCK_HEADER) + SIZE_T{dwLength} + kBlockSlack);
  if (hBlock == nullptr) return nullptr;
  auto* pBytes = static_cast<BYTE*>(GlobalLock(hBlock));
  if (pBytes == nullptr) {
    GlobalFree(hBlock);
    return nullptr;
  }
  DATA_BLOCK_HEADER header = {kBlockSignature, kBlockTag1, kBlockTag2, kBlockTag3, dwLength,
                              dwCommand,       clientId,   dwSequence, dwAckMode,  0};
  std::memcpy(pBytes, &header, sizeof header);
  // A null payload with a nonzero length leaves the payload bytes zero.
  if (dwLength != 0 && pPayload != nullptr) std::memcpy(pBytes + sizeof header, pPayload, dwLength);
  GlobalUnlock(hBlock);
  return hBlock;
}

HGLOBAL CopyDataBlock(HGLOBAL hBlock) {
  SIZE_T size = GlobalSize(hBlock);
  const void* pSource = GlobalLock(hBlock);
  if (pSource == nullptr) return nullptr;
  HGLOBAL hCopy = GlobalAlloc(GMEM_MOVEABLE, size);
  void* pTarget = hCopy != nullptr ? GlobalLock(hCopy) : nullptr;
  if (pTarget != nullptr) {
    std::memcpy(pTarget, pSource, size);
    GlobalUnlock(hCopy);
  } else if (hCopy != nullptr) {
    GlobalFree(hCopy);
    hCopy = nullptr;
  }
  GlobalUnlock(hBlock);
  return hCopy;
}

BOOL ReadDataBlockHeader(HGLOBAL hBlock, DATA_BLOCK_HEADER* pHeader) {
  SIZE_T size = GlobalSize(hBlock);
  // Checked first so that size - sizeof(DATA_BLOCK_HEADER) below cannot wrap; a 152-byte block
  // then allows a DataLength of up to 108.
  if (size < sizeof(DATA_BLOCK_HEADER)) return FALSE;
  const void* pBytes = GlobalLock(hBlock);
  if (pBytes == nullptr) return FALSE;
  std::memcpy(pHeader, pBytes, sizeof *pHeader);
  GlobalUnlock(hBlock);
  return pHeader->Signature == kBlockSignature && pHeader->Tag1 == kBlockTag1 && pHeader->Tag2 == kBlockTag2 &&
         pHeader->Tag3 == kBlockTag3 && pHeader->DataLength <= size - sizeof(DATA_BLOCK_HEADER);
}
