// The handles of one process: small multiples of four, as the system gives them.
// Threads of the process (COM's, the console handler's) open and close
// handles at once: the table is kept under a lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "machine/kernel_object.h"
#include "wintypes.h"

namespace vh {

class HandleTable {
 public:
  HANDLE Insert(std::shared_ptr<KernelObject> object);
  std::shared_ptr<KernelObject> Get(HANDLE handle) const;
  template <typename T>
  std::shared_ptr<T> GetAs(HANDLE handle) const {
    return std::dynamic_pointer_cast<T>(Get(handle));
  }
  // Tells the object its handle is closing, then drops it.
  bool Close(HANDLE handle);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uintptr_t, std::shared_ptr<KernelObject>> objects_;
  std::uintptr_t next_ = 4;
};

}  // namespace vh
