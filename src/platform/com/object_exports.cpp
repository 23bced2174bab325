/*
 * Keeps the table of lent interfaces: each entry pairs an object and interface id with reference
 * counts per connection. The table takes one AddRef when a pair is first lent and drops it when no
 * holder is left. Release is only ever called after the mutex has been let go.
 */
#include "com/object_exports.h"

#include <vector>

namespace vh::com {
namespace {

void ReleaseAll(const std::vector<IUnknown*>& objects) {
  for (IUnknown* object : objects) object->Release();
}

}  // namespace

std::uint64_t ObjectExports::Lend(IUnknown* object, REFIID iid, const Connection* holder) {
  std::lock_guard lock(mutex_);
  // Lending the same object and interface again reuses its number; the search is a linear pass
  // over every entry.
  for (auto& [id, entry] : entries_) {
    if (entry.object == object && entry.iid == iid) {
      ++entry.holders[holder];
      return id;
    }
  }
  object->AddRef();
  std::uint64_t id = nextId_++;
  // A new number starts with one reference for this holder; lending twice on connection A and once
  // on B gives holders {A:2, B:1}.
  entries_.emplace(id, Entry{object, iid, {{holder, 1}}});
  return id;
}

IUnknown* ObjectExports::Find(std::uint64_t id, IID& iid) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  it->second.object->AddRef();
  iid = it->second.iid;
  return it->second.object;
}

void ObjectExports::GiveBack(std::uint64_t id, const Connection* holder) {
  IUnknown* released = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    auto held = it->second.holders.find(holder);
    if (held == it->second.holders.end()) return;
    // A holder whose count reaches zero is removed; the entry goes only when no holder is left.
    if (--held->second == 0) it->second.holders.erase(held);
    if (it->second.holders.empty()) {
      released = it->second.object;
      entries_.erase(it);
    }
  }
  if (released != nullptr) released->Release();
}

void ObjectExports::GiveBackAll(const Connection* holder) {
  std::vector<IUnknown*> released;
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      // The holder's whole count is dropped at once, whatever it was.
      it->second.holders.erase(holder);
      if (it->second.holders.empty()) {
        released.push_back(it->second.object);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  ReleaseAll(released);
}

void ObjectExports::Clear() {
  std::vector<IUnknown*> released;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, entry] : entries_) released.push_back(entry.object);
    entries_.clear();
  }
  ReleaseAll(released);
}

}  // namespace vh::com
