/*
 * Backs SemaphoreObject with the store's named-object hold, so the count lives in the shared
 * object file rather than in this process. Reads and updates go through the hold, and Change
 * applies each update under the store's lock. The two free functions build a semaphore-typed state
 * or open by type, and wrap the hold in a NamedSemaphore only when NtError reports no failure.
 */
#include "machine/named_semaphore.h"

namespace vh {

SemaphoreObject::Counts NamedSemaphore::Read() const {
  NamedObjectState state = hold_->Read();
  return {state.count, state.maximum};
}

SemaphoreObject::Counts NamedSemaphore::Update(const std::function<void(Counts&)>& change) {
  NamedObjectState before = hold_->Change([&change](NamedObjectState& state) {
    Counts counts{state.count, state.maximum};
    change(counts);
    // Only the count is written back: a change the callback makes to the maximum is dropped, so
    // the maximum stays as it was created.
    state.count = counts.count;
  });
  // These are the counts from before the change, as Change returns them.
  return {before.count, before.maximum};
}

NTSTATUS CreateNamedSemaphore(NamedObjectStore& store, std::u16string_view name, std::int32_t initial,
                              std::int32_t maximum, bool openExisting, ACCESS_MASK access,
                              std::shared_ptr<KernelObject>& out) {
  std::unique_ptr<NamedObjectHold> hold;
  NamedObjectState state;
  state.type = NamedObjectType::Semaphore;
  state.count = initial;
  state.maximum = maximum;
  NTSTATUS status = store.Create(name, state, openExisting, hold);
  if (!NtError(status)) out = std::make_shared<NamedSemaphore>(std::move(hold), access);
  return status;
}

NTSTATUS OpenNamedSemaphore(NamedObjectStore& store, std::u16string_view name, ACCESS_MASK access,
                            std::shared_ptr<KernelObject>& out) {
  std::unique_ptr<NamedObjectHold> hold;
  NTSTATUS status = store.Open(name, NamedObjectType::Semaphore, hold);
  if (!NtError(status)) out = std::make_shared<NamedSemaphore>(std::move(hold), access);
  return status;
}

}  // namespace vh
