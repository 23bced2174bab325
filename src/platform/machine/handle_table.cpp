/*
 * Maps handle values to shared kernel objects under one mutex. Values start at 4 and rise by 4
 * with each Insert (4, 8, 12) and are never reused.
 */
#include "machine/handle_table.h"

namespace vh {

HANDLE HandleTable::Insert(std::shared_ptr<KernelObject> object) {
  std::lock_guard lock(mutex_);
  std::uintptr_t value = next_;
  next_ += 4;
  objects_.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleTable::Get(HANDLE handle) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == objects_.end() ? nullptr : it->second;
}

bool HandleTable::Close(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == objects_.end()) return false;
    object = std::move(it->second);
    objects_.erase(it);
  }
  // Close is called after the lock is released, so an object's Close that uses this table does not
  // wait on the table's lock.
  object->Close();
  return true;
}

std::size_t HandleTable::size() const {
  std::lock_guard lock(mutex_);
  return objects_.size();
}

}  // namespace vh
