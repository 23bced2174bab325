// The objects this process lends to other processes. Each lent interface
// has a number that proxies elsewhere name it by; the table holds one
// reference on the object while any connection holds references to the
// number, and counts them per connection, so that a peer that goes away
// gives back everything it held.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "com/unknwn.h"

namespace vh::com {

class Connection;

class ObjectExports {
 public:
  // The number of the interface, one more reference counted for the holder.
  std::uint64_t Lend(IUnknown* object, REFIID iid, const Connection* holder);
  // The interface of a number, reference added; null when the number is not
  // lent (any more).
  IUnknown* Find(std::uint64_t id, IID& iid);
  void GiveBack(std::uint64_t id, const Connection* holder);
  void GiveBackAll(const Connection* holder);
  void Clear();

 private:
  struct Entry {
    IUnknown* object;
    IID iid;
    std::map<const Connection*, std::uint64_t> holders;
  };

  std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t nextId_ = 1;
};

}  // namespace vh::com
