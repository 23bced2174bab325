/*
 * Binds an EventObject to a named-object hold, so the event's signalled state is read from and
 * written to the machine's shared store instead of process memory. Create and Open ask the store
 * for a hold and wrap it in a NamedEvent only when the status is not an error.
 */
#include "machine/named_event.h"

namespace vh {

bool NamedEvent::State() const { return hold_->Read().signalled; }

bool NamedEvent::Exchange(bool signalled) {
  // Change returns the state from before the lambda ran, so Exchange returns the previous
  // signalled flag.
  return hold_->Change([signalled](NamedObjectState& state) { state.signalled = signalled; }).signalled;
}

namespace {

std::shared_ptr<KernelObject> EventOf(std::unique_ptr<NamedObjectHold> hold, ACCESS_MASK access) {
  // Manual or auto reset is taken from the stored object, not from the request. An existing event
  // opened through Create keeps its own kind.
  bool manualReset = hold->Read().manualReset;
  return std::make_shared<NamedEvent>(std::move(hold), manualReset, access);
}

}  // namespace

NTSTATUS CreateNamedEvent(NamedObjectStore& store, std::u16string_view name, bool manualReset, bool initialState,
                          bool openExisting, ACCESS_MASK access, std::shared_ptr<KernelObject>& out) {
  std::unique_ptr<NamedObjectHold> hold;
  NamedObjectState initial{NamedObjectType::Event, manualReset, initialState, false};
  NTSTATUS status = store.Create(name, initial, openExisting, hold);
  // out is set for any status NtError does not count as an error, so a caller may get an event
  // together with a status other than success.
  if (!NtError(status)) out = EventOf(std::move(hold), access);
  return status;
}

NTSTATUS OpenNamedEvent(NamedObjectStore& store, std::u16string_view name, ACCESS_MASK access,
                        std::shared_ptr<KernelObject>& out) {
  std::unique_ptr<NamedObjectHold> hold;
  NTSTATUS status = store.Open(name, NamedObjectType::Event, hold);
  if (!NtError(status)) out = EventOf(std::move(hold), access);
  return status;
}

}  // namespace vh
