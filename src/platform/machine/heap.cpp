#include "machine/heap.h"

#include <cstdlib>
#include <cstring>

namespace vh {

Heap::~Heap() {
  for (auto& [block, size] : blocks_) std::free(const_cast<void*>(block));
}

void* Heap::Allocate(std::size_t size, bool zero) {
  std::lock_guard lock(mutex_);
  if (limit_ != 0 && used_ + size > limit_) return nullptr;
  // Blocks are 16-byte aligned, as the system heap gives them.
  void* block = std::aligned_alloc(16, size == 0 ? 16 : (size + 15) / 16 * 16);
  if (block == nullptr) return nullptr;
  if (zero) std::memset(block, 0, size);
  blocks_.emplace(block, size);
  used_ += size;
  return block;
}

bool Heap::Free(void* block) {
  std::lock_guard lock(mutex_);
  auto it = blocks_.find(block);
  if (it == blocks_.end()) return false;
  used_ -= it->second;
  blocks_.erase(it);
  std::free(block);
  return true;
}

std::size_t Heap::Size(const void* block) const {
  std::lock_guard lock(mutex_);
  auto it = blocks_.find(block);
  return it == blocks_.end() ? SIZE_MAX : it->second;
}

}  // namespace vh
