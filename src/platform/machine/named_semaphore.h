// Named semaphores: a semaphore handle whose count the machine's named-object
// store keeps, so that every process of the machine counts the same units.
#pragma once

#include <memory>
#include <string_view>

#include "machine/kernel_object.h"
#include "machine/named_objects.h"

namespace vh {

class NamedSemaphore : public SemaphoreObject {
 public:
  NamedSemaphore(std::unique_ptr<NamedObjectHold> hold, ACCESS_MASK access)
      : SemaphoreObject(access), hold_(std::move(hold)) {}

 protected:
  Counts Read() const override;
  Counts Update(const std::function<void(Counts&)>& change) override;

 private:
  std::unique_ptr<NamedObjectHold> hold_;
};

// The semaphore of a name inside \BaseNamedObjects. Create makes it or, with
// openExisting, opens the one that exists (STATUS_OBJECT_NAME_EXISTS; its
// counts stay as they are). The statuses are the store's.
NTSTATUS CreateNamedSemaphore(NamedObjectStore& store, std::u16string_view name, std::int32_t initial,
                              std::int32_t maximum, bool openExisting, ACCESS_MASK access,
                              std::shared_ptr<KernelObject>& out);
NTSTATUS OpenNamedSemaphore(NamedObjectStore& store, std::u16string_view name, ACCESS_MASK access,
                            std::shared_ptr<KernelObject>& out);

}  // namespace vh
