#include "machine/heap.h"

#include <cstddef>
#include <cstdlib>

namespace vh {

Heap::~Heap() {
  for (auto& [block, size] : blocks_) std::free(const_cast<void*>(block));
}

void* Heap::Allocate(std::size_t size, bool zero) {
  std::lock_guard lock(mutex_);
  if (limit_ != 0 && used_ + size > limit_) return nullptr;
  // Blocks are 16-byte aligned, as the system heap gives them. A zeroed
  // block comes from calloc, which hands out fresh pages of a large block
  // without writing them: a caller that fills a whole bitmap or buffer pays
  // for its bytes once.
  static_assert(alignof(std::max_align_t) >= 16);
  const std::size_t rounded = size == 0 ? 16 : (size + 15) / 16 * 16;
  void* block = zero ? std::calloc(1, rounded) : std::aligned_alloc(16, rounded);
  if (block == nullptr) return nullptr;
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
