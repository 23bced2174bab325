// Files, devices and their controls on the machine's object namespace.
#include "machine/process.h"
#include "nt/nt_names.h"
#include "nt/ntapi.h"

namespace vh::nt {

// Length counts bytes, so it is halved to get WCHARs, and an odd last byte is dropped. A null
// string or a null buffer gives an empty text.
std::u16string ToString(PCUNICODE_STRING text) {
  if (text == nullptr || text->Buffer == nullptr) return {};
  return std::u16string(text->Buffer, text->Length / sizeof(WCHAR));
}

// Ends a call that completed at once: it fills the status block when one is given, signals the
// file object and sets the event when the handle names an object. An unknown event handle is
// passed over, not reported. The status is returned unchanged so callers can return it directly.
NTSTATUS Complete(FileObject& file, HANDLE event, PIO_STATUS_BLOCK iosb, NTSTATUS status, ULONG_PTR information) {
  if (iosb != nullptr) {
    iosb->Status = status;
    iosb->Information = information;
  }
  // The file object is signalled whatever the status, errors included.
  file.set_signalled(true);
  if (auto signal = Process::Current().handles().Get(event)) {
    bool previous = false;
    signal->SetState(true, previous);
  }
  return status;
}

}  // namespace vh::nt

using vh::FileObject;
using vh::KernelObject;
using vh::Process;

namespace {

// Every caller answers an empty pointer from here with STATUS_INVALID_HANDLE.
std::shared_ptr<FileObject> FileFor(HANDLE handle) { return Process::Current().handles().GetAs<FileObject>(handle); }

// A null offset becomes FILE_USE_FILE_POINTER_POSITION, leaving the position to the file object.
std::int64_t OffsetOf(PLARGE_INTEGER byteOffset) {
  return byteOffset == nullptr ? FILE_USE_FILE_POINTER_POSITION : byteOffset->QuadPart;
}

}  // namespace

// The allocation size and the extended-attribute buffer and length are unnamed and take no part in
// the open.
NTSTATUS NtCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                      PIO_STATUS_BLOCK IoStatusBlock, PLARGE_INTEGER, ULONG FileAttributes, ULONG ShareAccess,
                      ULONG CreateDisposition, ULONG CreateOptions, PVOID, ULONG) {
  if (FileHandle == nullptr || ObjectAttributes == nullptr || IoStatusBlock == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  vh::OpenRequest request{vh::nt::ObjectName(ObjectAttributes), DesiredAccess, ShareAccess, CreateDisposition,
                          CreateOptions, FileAttributes};
  std::shared_ptr<FileObject> file;
  ULONG_PTR information = 0;
  NTSTATUS status = Process::Current().names().OpenFile(request, file, information);
  // The status block is filled on failure too, but the handle is written and inserted only on
  // success.
  IoStatusBlock->Status = status;
  IoStatusBlock->Information = information;
  if (NtError(status)) return status;
  *FileHandle = Process::Current().handles().Insert(file);
  return status;
}

NTSTATUS NtReadFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK IoStatusBlock,
                    PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset, PULONG) {
  auto file = FileFor(FileHandle);
  if (!file) return STATUS_INVALID_HANDLE;
  std::shared_ptr<KernelObject> signal;
  if (Event != nullptr) {
    signal = Process::Current().handles().Get(Event);
    if (!signal) return STATUS_INVALID_HANDLE;
    // The event tells when the read has ended, so it is reset as it starts.
    bool previous = false;
    // If the event cannot be reset, the read is not started and the reset's status is returned.
    if (NTSTATUS s = signal->SetState(false, previous); NtError(s)) return s;
  }
  // The status block and the event belong to the program until the read ends.
  auto done = [IoStatusBlock, signal](NTSTATUS status, std::uint32_t bytes) {
    if (IoStatusBlock != nullptr) {
      IoStatusBlock->Status = status;
      IoStatusBlock->Information = bytes;
    }
    bool previous = false;
    if (signal) signal->SetState(true, previous);
  };
  // Unlike the other calls, the read does not pass through Complete. StartRead's status is
  // returned as it is, and only done touches the status block and the event.
  return file->StartRead(Buffer, Length, OffsetOf(ByteOffset), done);
}

NTSTATUS NtWriteFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK IoStatusBlock,
                     const void* Buffer, ULONG Length, PLARGE_INTEGER ByteOffset, PULONG) {
  auto file = FileFor(FileHandle);
  if (!file) return STATUS_INVALID_HANDLE;
  std::uint32_t done = 0;
  // The write completes before Complete runs, so done becomes the status block's Information.
  NTSTATUS status = file->Write(Buffer, Length, OffsetOf(ByteOffset), done);
  return vh::nt::Complete(*file, Event, IoStatusBlock, status, done);
}

NTSTATUS NtFlushBuffersFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock) {
  auto file = FileFor(FileHandle);
  if (!file) return STATUS_INVALID_HANDLE;
  // A flush has no event to set and reports 0 bytes.
  return vh::nt::Complete(*file, nullptr, IoStatusBlock, file->Flush(), 0);
}

NTSTATUS NtDeleteFile(POBJECT_ATTRIBUTES ObjectAttributes) {
  if (ObjectAttributes == nullptr) return STATUS_INVALID_PARAMETER;
  // Deletion goes by name through the namespace, with no handle opened.
  return Process::Current().names().DeleteFile(vh::nt::ObjectName(ObjectAttributes));
}

NTSTATUS NtClose(HANDLE Handle) {
  // Any handle the table cannot close is reported as STATUS_INVALID_HANDLE.
  return Process::Current().handles().Close(Handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

NTSTATUS NtFsControlFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK IoStatusBlock,
                         ULONG FsControlCode, PVOID InputBuffer, ULONG InputBufferLength, PVOID OutputBuffer,
                         ULONG OutputBufferLength) {
  auto file = FileFor(FileHandle);
  if (!file) return STATUS_INVALID_HANDLE;
  std::uint32_t returned = 0;
  NTSTATUS status =
      file->FsControl(FsControlCode, InputBuffer, InputBufferLength, OutputBuffer, OutputBufferLength, returned);
  // The bytes the control returned become the status block's Information.
  return vh::nt::Complete(*file, Event, IoStatusBlock, status, returned);
}

NTSTATUS NtQueryVolumeInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FsInformation,
                                      ULONG Length, FS_INFORMATION_CLASS FsInformationClass) {
  auto file = FileFor(FileHandle);
  if (!file) return STATUS_INVALID_HANDLE;
  std::uint32_t returned = 0;
  // The information class is passed on as a plain number for the file object to interpret.
  NTSTATUS status = file->QueryVolumeInformation(static_cast<std::uint32_t>(FsInformationClass), FsInformation,
                                                 Length, returned);
  return vh::nt::Complete(*file, nullptr, IoStatusBlock, status, returned);
}
