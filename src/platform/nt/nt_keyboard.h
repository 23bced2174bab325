// Reads of keyboard class devices for NtReadFile, and their cancellation
// when the handle is closed.
#pragma once

#include "machine/keyboard.h"
#include "nt/ntdef.h"

namespace vh::nt {

// Starts an asynchronous read: STATUS_PENDING until a key arrives, then the
// status block is filled and the event (cleared when the read starts) and
// the device are signalled.
NTSTATUS ReadKeyboardDevice(KeyboardClassDevice& device, HANDLE event, PIO_STATUS_BLOCK iosb, PVOID buffer,
                            ULONG length);
// Ends the pending read of a keyboard device about to be closed.
void CancelKeyboardRead(HANDLE handle);

}  // namespace vh::nt
