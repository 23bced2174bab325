/*
 * Emulates the GlobalAlloc family on the current process's heap. Each allocation becomes a Block
 * in one process-wide table keyed by its handle and guarded by a mutex. A fixed block's handle is
 * its data address, so GlobalLock on it returns the handle itself. A movable block's handle is its
 * Block record, whose lock count GlobalLock raises and GlobalUnlock lowers. GlobalFree takes the
 * entry out of the table before it frees the heap memory.
 */
#include "win32/global_memory.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "machine/process.h"
#include "win32/status_errors.h"

namespace {

// Returned by GlobalUnlock when the block is fixed or its lock count is already zero.
constexpr DWORD ERROR_NOT_LOCKED = 158;

struct Block {
  void* data = nullptr;
  SIZE_T size = 0;
  bool movable = false;
  // Counted only for movable blocks; fixed ones stay at zero.
  unsigned locks = 0;
};

class BlockTable {
 public:
  HGLOBAL Add(std::unique_ptr<Block> block) {
    std::lock_guard lock(mutex_);
    // The key is the Block's address for a movable block and the data address for a fixed one.
    HGLOBAL handle = block->movable ? static_cast<HGLOBAL>(block.get()) : block->data;
    blocks_.emplace(handle, std::move(block));
    return handle;
  }
  // Runs the change on the block under the table's lock, so that threads
  // may share blocks; false when the handle names no block.
  template <class Action>
  bool Change(HGLOBAL handle, Action change) {
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(handle);
    if (it == blocks_.end()) return false;
    change(*it->second);
    return true;
  }
  std::unique_ptr<Block> Remove(HGLOBAL handle) {
    std::lock_guard lock(mutex_);
    auto node = blocks_.extract(handle);
    // Null when the handle names no block, so a second GlobalFree of the same handle finds
    // nothing.
    return node.empty() ? nullptr : std::move(node.mapped());
  }

 private:
  std::mutex mutex_;
  std::unordered_map<HGLOBAL, std::unique_ptr<Block>> blocks_;
};

// A function-local static built on first use, so its construction does not depend on the order in
// which other files are initialized.
BlockTable& Blocks() {
  static BlockTable table;
  return table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (uFlags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto block = std::make_unique<Block>();
  // A block of no bytes still gets an address of its own.
  block->data = vh::Process::Current().heap().Allocate(dwBytes == 0 ? 1 : dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
  if (block->data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The requested count is kept, so GlobalSize reports 0 for a zero-byte block even though one
  // byte was taken.
  block->size = dwBytes;
  block->movable = (uFlags & GMEM_MOVEABLE) != 0;
  return Blocks().Add(std::move(block));
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (hMem == nullptr) return nullptr;
  auto block = Blocks().Remove(hMem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    // Handing the handle back, instead of null, is how failure is reported.
    return hMem;
  }
  // The heap is touched only while a process is attached; otherwise only the table entry is
  // dropped.
  if (vh::Process::IsAttached()) vh::Process::Current().heap().Free(block->data);
  return nullptr;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  LPVOID data = nullptr;
  bool found = Blocks().Change(hMem, [&](Block& block) {
    if (block.movable) ++block.locks;
    data = block.data;
  });
  if (!found) SetLastError(ERROR_INVALID_HANDLE);
  return data;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  bool wasLocked = false;
  unsigned left = 0;
  bool found = Blocks().Change(hMem, [&](Block& block) {
    wasLocked = block.movable && block.locks > 0;
    if (wasLocked) left = --block.locks;
  });
  if (!found) return vh::win32::FailWithError(ERROR_INVALID_HANDLE);
  if (!wasLocked) return vh::win32::FailWithError(ERROR_NOT_LOCKED);
  // Example: two locks and then one unlock leave 1 and return TRUE. The second unlock reaches 0
  // and returns FALSE, with the last error cleared so the caller can tell it from a failure.
  if (left > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  SIZE_T size = 0;
  // Returns 0 both for an unknown handle and for a zero-byte block; only a last error set here
  // marks the unknown handle.
  if (!Blocks().Change(hMem, [&](const Block& block) { size = block.size; })) SetLastError(ERROR_INVALID_HANDLE);
  return size;
}
