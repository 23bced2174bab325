// The process heap: blocks that know their size, optionally bounded by the
// machine's heap limit so that allocation failures can be provoked. Threads
// share it (a console program's COM calls allocate on threads of their own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace vh {

class Heap {
 public:
  explicit Heap(std::uint64_t limit) : limit_(limit) {}
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  void* Allocate(std::size_t size, bool zero);
  // False for an address that is not a live block of this heap.
  bool Free(void* block);
  // The size asked for when the block was allocated; SIZE_MAX when unknown.
  std::size_t Size(const void* block) const;
  std::uint64_t used() const {
    std::lock_guard lock(mutex_);
    return used_;
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
  std::unordered_map<const void*, std::size_t> blocks_;
};

}  // namespace vh
