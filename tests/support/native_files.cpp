/*
 * Reaches files on drive C: through the native calls. Create builds the counted name and object
 * attributes for NtCreateFile, with case-insensitive lookup and SYNCHRONIZE added to the access
 * asked for. OpenFile and DeleteName put names below \DosDevices\C:\. WriteAt and ReadAt pass data
 * through an AlignedBuffer, so the same calls work on the volume handle that OpenVolume opens
 * without intermediate buffering.
 */
#include "native_files.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vhtest {
namespace {

// Transfers on the volume device, opened without buffering, need sector-aligned memory.
class AlignedBuffer {
 public:
  explicit AlignedBuffer(std::size_t bytes)
      : data_(static_cast<char*>(std::aligned_alloc(kAlignment, (bytes / kAlignment + 1) * kAlignment))) {}
  ~AlignedBuffer() { std::free(data_); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  char* get() const { return data_; }

 private:
  static constexpr std::size_t kAlignment = 4096;
  char* data_;
};

NTSTATUS Create(const std::u16string& name, ACCESS_MASK access, ULONG disposition, ULONG attributes, ULONG share,
                ULONG options, HANDLE& handle, ULONG_PTR* information) {
  std::u16string text = name;
  // Length and MaximumLength are in bytes, two per UTF-16 unit. The copy gives the record the
  // non-const buffer it points at.
  UNICODE_STRING object{static_cast<USHORT>(text.size() * 2), static_cast<USHORT>(text.size() * 2), text.data()};
  OBJECT_ATTRIBUTES attributesRecord;
  InitializeObjectAttributes(&attributesRecord, &object, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributesRecord, &iosb, nullptr, attributes, share,
                                 disposition, options, nullptr, 0);
  // Information, such as FILE_CREATED or FILE_OPENED, is passed back whatever the status.
  if (information != nullptr) *information = iosb.Information;
  return status;
}

}  // namespace

NTSTATUS OpenFile(const std::u16string& name, ACCESS_MASK access, ULONG disposition, HANDLE& handle, ULONG attributes,
                  ULONG options, ULONG_PTR* information) {
  // Share access 0 opens the file exclusively.
  return Create(u"\\DosDevices\\C:\\" + name, access, disposition, attributes, 0, options, handle, information);
}

NTSTATUS WriteAt(HANDLE handle, std::int64_t offset, const std::string& bytes, ULONG_PTR* done) {
  IO_STATUS_BLOCK iosb{};
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  AlignedBuffer buffer(bytes.size());
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  NTSTATUS status = NtWriteFile(handle, nullptr, nullptr, nullptr, &iosb, buffer.get(),
                                static_cast<ULONG>(bytes.size()), &at, nullptr);
  if (done != nullptr) *done = iosb.Information;
  return status;
}

NTSTATUS ReadAt(HANDLE handle, std::int64_t offset, ULONG length, std::string& bytes) {
  IO_STATUS_BLOCK iosb{};
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  AlignedBuffer buffer(length);
  NTSTATUS status = NtReadFile(handle, nullptr, nullptr, nullptr, &iosb, buffer.get(), length, &at, nullptr);
  // On an error status the result is empty; otherwise it holds the Information count of bytes
  // read.
  bytes.assign(buffer.get(), NtError(status) ? 0 : iosb.Information);
  return status;
}

NTSTATUS DeleteName(const std::u16string& name) {
  std::u16string text = u"\\DosDevices\\C:\\" + name;
  UNICODE_STRING object{static_cast<USHORT>(text.size() * 2), static_cast<USHORT>(text.size() * 2), text.data()};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &object, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  return NtDeleteFile(&attributes);
}

HANDLE OpenVolume() {
  HANDLE handle = nullptr;
  // Without a trailing backslash, the name is the volume itself rather than its root folder.
  NTSTATUS status = Create(u"\\DosDevices\\C:", GENERIC_READ | GENERIC_WRITE, FILE_OPEN, 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_NO_INTERMEDIATE_BUFFERING, handle, nullptr);
  if (NtError(status)) throw std::runtime_error("cannot open the volume");
  return handle;
}

}  // namespace vhtest
