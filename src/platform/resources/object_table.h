// A set of live objects handed out as handles. A handle is the object's
// address; looking it up first checks that the object is still live, so a
// stale or made-up handle is refused instead of dereferenced.
#pragma once

#include "wintypes.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace vh::win32 {

template <typename T>
class ObjectTable {
 public:
  HANDLE Add(std::unique_ptr<T> object) {
    std::lock_guard lock(mutex_);
    HANDLE handle = object.get();
    objects_.emplace(handle, std::move(object));
    return handle;
  }

  // The live object behind handle, or nullptr.
  T* Find(HANDLE handle) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second.get();
  }

  // Takes the object out of the table; nullptr when handle is not live.
  std::unique_ptr<T> Remove(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto node = objects_.extract(handle);
    return node.empty() ? nullptr : std::move(node.mapped());
  }

  // The first live object for which test returns true, or nullptr.
  template <typename Test>
  T* FindIf(Test test) const {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, object] : objects_) {
      if (test(*object)) return object.get();
    }
    return nullptr;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<HANDLE, std::unique_ptr<T>> objects_;
};

}  // namespace vh::win32
