// The raw file system: what a volume that no file system recognises is
// mounted with. It names itself "RAW" and refuses every other request as an
// unrecognised volume.
#include "fs/file_system_driver.h"
#include "fs/volume_information_records.h"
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
    return PutAttributeInformation(u"RAW", 0, 0, out, outLength, returned);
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
