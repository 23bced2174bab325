// Memory blocks of the boot-time programs: every live block has one entry
// in the allocation table, in allocation order, and the handle of a block
// is its address. Blocks and the table come from the process heap.
#include <cstring>

#include "Native.h"

ALLOCUNIT* AllocBlock = nullptr;
DWORD dwNumUnits = 0;
DWORD dwAllocedUnits = 0;
DWORD GlobalAllocCount = 0;
DWORD GlobalFreeCount = 0;
DWORD GlobalReAllocCount = 0;

namespace {

constexpr DWORD kTableStep = 10;

PVOID ProcessHeap() { return NtCurrentTeb()->ProcessEnvironmentBlock->ProcessHeap; }

// Index of a registered block, or dwNumUnits when it is not registered.
DWORD FindUnit(HGLOBAL hMem) {
  DWORD i = 0;
  while (i < dwNumUnits && AllocBlock[i].hMem != hMem) ++i;
  return i;
}

// Grows the table by one step; the capacity stays as it was on failure.
bool GrowTable() {
  DWORD capacity = dwAllocedUnits + kTableStep;
  auto* table = static_cast<ALLOCUNIT*>(RtlAllocateHeap(ProcessHeap(), HEAP_ZERO_MEMORY, capacity * sizeof(ALLOCUNIT)));
  if (table == nullptr) return false;
  if (AllocBlock != nullptr) {
    std::memcpy(table, AllocBlock, dwNumUnits * sizeof(ALLOCUNIT));
    RtlFreeHeap(ProcessHeap(), 0, AllocBlock);
  }
  AllocBlock = table;
  dwAllocedUnits = capacity;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, DWORD dwBytes) {
  ++GlobalAllocCount;
  if (dwBytes == 0) return nullptr;
  if (dwNumUnits >= dwAllocedUnits && !GrowTable()) return nullptr;
  PVOID block = RtlAllocateHeap(ProcessHeap(), 0, dwBytes);
  if (block == nullptr) return nullptr;
  AllocBlock[dwNumUnits++] = ALLOCUNIT{block, dwBytes};
  if (uFlags & GMEM_ZEROINIT) std::memset(block, 0, dwBytes);
  return block;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  ++GlobalFreeCount;
  DWORD i = FindUnit(hMem);
  if (i == dwNumUnits) return nullptr;
  RtlFreeHeap(ProcessHeap(), 0, hMem);
  std::memmove(&AllocBlock[i], &AllocBlock[i + 1], (dwNumUnits - i - 1) * sizeof(ALLOCUNIT));
  --dwNumUnits;
  AllocBlock[dwNumUnits] = ALLOCUNIT{nullptr, 0};
  return nullptr;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, DWORD dwBytes, UINT uFlags) {
  ++GlobalReAllocCount;
  if (dwBytes == 0) return nullptr;
  DWORD i = FindUnit(hMem);
  if (i == dwNumUnits) return nullptr;
  SIZE_T blockSize = RtlSizeHeap(ProcessHeap(), 0, hMem);
  PVOID block = hMem;
  // Blocks never shrink: a block already large enough is kept.
  if (blockSize < dwBytes) {
    block = RtlAllocateHeap(ProcessHeap(), 0, dwBytes);
    if (block == nullptr) return nullptr;
    std::memcpy(block, hMem, blockSize);
    RtlFreeHeap(ProcessHeap(), 0, hMem);
  }
  DWORD recorded = AllocBlock[i].dwSize;
  if ((uFlags & GMEM_ZEROINIT) && dwBytes > recorded) {
    std::memset(static_cast<BYTE*>(block) + recorded, 0, dwBytes - recorded);
  }
  AllocBlock[i] = ALLOCUNIT{block, dwBytes};
  return block;
}

DWORD GlobalSize(HGLOBAL hMem) {
  DWORD i = FindUnit(hMem);
  return i == dwNumUnits ? 0 : AllocBlock[i].dwSize;
}

LPVOID GlobalLock(HGLOBAL hMem) { return FindUnit(hMem) == dwNumUnits ? nullptr : hMem; }

BOOL GlobalUnlock(HGLOBAL hMem) { return FindUnit(hMem) == dwNumUnits ? FALSE : TRUE; }
