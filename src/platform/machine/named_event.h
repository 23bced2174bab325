// Named events: an event handle whose state the machine's named-object store
// keeps, so that every process of the machine sees the same event.
#pragma once

#include <memory>
#include <string_view>

#include "machine/kernel_object.h"
#include "machine/named_objects.h"

namespace vh {

class NamedEvent : public EventObject {
 public:
  NamedEvent(std::unique_ptr<NamedObjectHold> hold, bool manualReset, ACCESS_MASK access)
      : EventObject(manualReset, access), hold_(std::move(hold)) {}

 protected:
  bool State() const override;
  bool Exchange(bool signalled) override;

 private:
  std::unique_ptr<NamedObjectHold> hold_;
};

// The event of a name inside \BaseNamedObjects. Create makes it or, with
// openExisting, opens the one that exists (STATUS_OBJECT_NAME_EXISTS; its
// kind and state stay as they are). The statuses are the store's.
NTSTATUS CreateNamedEvent(NamedObjectStore& store, std::u16string_view name, bool manualReset, bool initialState,
                          bool openExisting, ACCESS_MASK access, std::shared_ptr<KernelObject>& out);
NTSTATUS OpenNamedEvent(NamedObjectStore& store, std::u16string_view name, ACCESS_MASK access,
                        std::shared_ptr<KernelObject>& out);

}  // namespace vh
