/*
 * Starts a program's read on the keyboard class device. It clears the given event first, and when
 * the read ends it fills the status block and sets the event. A pending read can be cancelled
 * through its handle.
 */
#include "nt/nt_keyboard.h"

#include "machine/process.h"

namespace vh::nt {

NTSTATUS ReadKeyboardDevice(KeyboardClassDevice& device, HANDLE event, PIO_STATUS_BLOCK iosb, PVOID buffer,
                            ULONG length) {
  std::shared_ptr<EventObject> signal;
  if (event != nullptr) {
    signal = Process::Current().handles().GetAs<EventObject>(event);
    if (!signal) return STATUS_INVALID_HANDLE;
    // Only a handle that GetAs gives as an EventObject is accepted here.
    signal->Clear();
  }
  // The status block and the event belong to the program until the read ends.
  return device.StartRead(buffer, length, [iosb, signal](NTSTATUS status, std::uint32_t bytes) {
    if (iosb != nullptr) {
      iosb->Status = status;
      iosb->Information = bytes;
    }
    if (signal) signal->Set();
  });
}

void CancelKeyboardRead(HANDLE handle) {
  // A handle that yields no keyboard device cancels nothing.
  if (auto device = Process::Current().handles().GetAs<KeyboardClassDevice>(handle)) device->CancelRead();
}

}  // namespace vh::nt
