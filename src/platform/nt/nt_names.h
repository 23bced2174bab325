// Helpers shared by the native calls: counted strings to and from
// std::u16string, and the completion of a request.
#pragma once

#include <string>

#include "machine/kernel_object.h"
#include "nt/ntdef.h"

namespace vh::nt {

std::u16string ToString(PCUNICODE_STRING text);
// The object name of an attribute record, relative names joined to the
// registry key path of their root handle.
std::u16string ObjectName(POBJECT_ATTRIBUTES attributes);
// Records the result in the status block, signals the object and the event.
NTSTATUS Complete(FileObject& file, HANDLE event, PIO_STATUS_BLOCK iosb, NTSTATUS status, ULONG_PTR information);

}  // namespace vh::nt
