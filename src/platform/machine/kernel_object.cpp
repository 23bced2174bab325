#include "machine/kernel_object.h"

namespace vh {

bool EventObject::Set() {
  bool previous = signalled_;
  signalled_ = true;
  return previous;
}

bool EventObject::Clear() {
  bool previous = signalled_;
  signalled_ = false;
  return previous;
}

bool FileObject::CanRead() const {
  return (access_ & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
}

bool FileObject::CanWrite() const {
  return (access_ & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

NTSTATUS FileObject::Read(void*, std::uint32_t, std::int64_t, std::uint32_t& done) {
  done = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS FileObject::Write(const void*, std::uint32_t, std::int64_t, std::uint32_t& done) {
  done = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS FileObject::QuerySize(std::uint64_t& size) {
  size = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS FileObject::FsControl(std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t,
                               std::uint32_t& returned) {
  returned = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS FileObject::QueryVolumeInformation(std::uint32_t, void*, std::uint32_t, std::uint32_t& returned) {
  returned = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

}  // namespace vh
