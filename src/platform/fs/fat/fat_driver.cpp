// The project's own FAT16/FAT32 driver. It is mounted afresh for every
// request and reads the boot sector, the FAT and the directories from the
// image each time, so its answers follow what a program writes to the raw
// volume. FAT12 volumes are not served.
#include <array>
#include <utility>

#include "fs/fat/fat_volume.h"
#include "fs/fat/fat_volume_bitmap.h"
#include "fs/fat/fat_volume_information.h"
#include "fs/file_system_driver.h"
#include "ntfsctl.h"

namespace vh {
namespace {

class FatDriver : public FileSystemDriver {
 public:
  explicit FatDriver(fat::FatVolume volume) : volume_(std::move(volume)) {}

  NTSTATUS FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                     std::uint32_t& returned) override {
    returned = 0;
    if (code != FSCTL_GET_VOLUME_BITMAP) return STATUS_INVALID_DEVICE_REQUEST;
    return fat::AnswerVolumeBitmap(volume_, in, inLength, out, outLength, returned);
  }

  NTSTATUS QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                  std::uint32_t& returned) override {
    return fat::QueryFatVolumeInformation(volume_, infoClass, out, outLength, returned);
  }

  // Files inside FAT volumes are not served yet.
  NTSTATUS OpenFile(const std::vector<std::u16string>&, const OpenRequest&, std::shared_ptr<FileObject>&,
                    ULONG_PTR& information) override {
    information = 0;
    return STATUS_NOT_IMPLEMENTED;
  }
  NTSTATUS DeleteFile(const std::vector<std::u16string>&) override { return STATUS_NOT_IMPLEMENTED; }

 private:
  fat::FatVolume volume_;
};

}  // namespace

std::shared_ptr<FileSystemDriver> MountFat(const Drive& drive, NTSTATUS& status) {
  fat::FatVolume volume{drive, nullptr, {}};
  status = fat::FatImage::Open(drive, volume.image);
  if (NtError(status)) return nullptr;
  std::array<std::uint8_t, fat::kBootSectorBytes> sector{};
  if (volume.image->size() < sector.size()) return nullptr;  // too small for any boot sector
  status = volume.image->Read(0, sector.data(), sector.size());
  if (NtError(status)) return nullptr;
  switch (fat::ReadBootSector(sector.data(), volume.image->size(), volume.geometry)) {
    case fat::BootSectorVerdict::NotFat: return nullptr;
    case fat::BootSectorVerdict::Damaged: status = STATUS_DISK_CORRUPT_ERROR; return nullptr;
    case fat::BootSectorVerdict::Valid: break;
  }
  // A volume laid out for another sector size than the disk's is not mounted.
  if (volume.geometry.type == fat::FatType::Fat12 || volume.geometry.bytesPerSector != drive.sectorSize) {
    status = STATUS_UNRECOGNIZED_VOLUME;
    return nullptr;
  }
  return std::make_shared<FatDriver>(std::move(volume));
}

}  // namespace vh
