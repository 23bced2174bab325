// The machine's registration store: which process serves a class to the
// other processes of the machine. One file per registered class in the
// machine folder's com/classes/, named by the class identifier, e.g.
//   com/classes/{F12FCA3B-35CB-45F1-845D-8C824C505003}
//     endpoint=p4711-1a2b3c4d.sock
//     pid=4711
// A registration outlives a process that dies without revoking it; the
// activation finds nobody listening at its endpoint and removes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "com/guiddef.h"

namespace vh::com {

struct StoredClass {
  std::string endpoint;  // the serving process's socket in com/
  long pid = 0;
};

class ClassStore {
 public:
  explicit ClassStore(std::filesystem::path comFolder);

  // False when the file cannot be written.
  bool Put(REFCLSID clsid, const StoredClass& entry);
  std::optional<StoredClass> Find(REFCLSID clsid) const;
  // Removes the class's file if it still names that endpoint.
  void Remove(REFCLSID clsid, const std::string& endpoint);

  // Activations of the machine, one at a time, so that two clients never
  // start two servers for one class.
  class ActivationLock {
   public:
    explicit ActivationLock(const std::filesystem::path& comFolder);
    ~ActivationLock();
    ActivationLock(const ActivationLock&) = delete;
    ActivationLock& operator=(const ActivationLock&) = delete;

   private:
    int fd_;
  };

 private:
  std::filesystem::path File(REFCLSID clsid) const;

  std::filesystem::path comFolder_;
};

}  // namespace vh::com
