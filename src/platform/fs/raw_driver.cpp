// The raw file system: what a volume that no file system recognises is
// mounted with. It names itself "RAW" and refuses every other request as an
// unrecognised volume.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "fs/file_system_driver.h"
#include "nt/ntdef.h"
#include "ntfsctl.h"

namespace vh {
namespace {

class RawDriver : public FileSystemDriver {
 public:
  NTSTATUS FsControl(std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t,
                     std::uint32_t& returned) override {
    returned = 0;
    return STATUS_UNRECOGNIZED_VOLUME;
  }

  NTSTATUS QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                  std::uint32_t& returned) override {
    returned = 0;
    if (infoClass != FileFsAttributeInformation) return STATUS_UNRECOGNIZED_VOLUME;
    if (out == nullptr || outLength < sizeof(FILE_FS_ATTRIBUTE_INFORMATION)) return STATUS_INFO_LENGTH_MISMATCH;
    constexpr std::u16string_view name = u"RAW";
    const auto nameBytes = static_cast<std::uint32_t>(name.size() * sizeof(char16_t));
    const std::uint32_t copied = std::min(nameBytes, (outLength - FILE_FS_ATTRIBUTE_INFORMATION_HEADER) & ~1u);
    FILE_FS_ATTRIBUTE_INFORMATION info{};
    info.FileSystemNameLength = copied;
    std::memcpy(out, &info, FILE_FS_ATTRIBUTE_INFORMATION_HEADER);
    std::memcpy(static_cast<std::uint8_t*>(out) + FILE_FS_ATTRIBUTE_INFORMATION_HEADER, name.data(), copied);
    returned = FILE_FS_ATTRIBUTE_INFORMATION_HEADER + copied;
    return copied < nameBytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
  }

  NTSTATUS OpenFile(const std::vector<std::u16string>&, const OpenRequest&, std::shared_ptr<FileObject>&,
                    ULONG_PTR& information) override {
    information = 0;
    return STATUS_UNRECOGNIZED_VOLUME;
  }
  NTSTATUS DeleteFile(const std::vector<std::u16string>&) override { return STATUS_UNRECOGNIZED_VOLUME; }
};

}  // namespace

std::shared_ptr<FileSystemDriver> MountRaw(const Drive&, NTSTATUS& status) {
  status = STATUS_SUCCESS;
  return std::make_shared<RawDriver>();
}

}  // namespace vh
