/*
 * Opens an NTFS image read-only through libntfs-3g and reads the version that $Volume states. Open
 * allocates the device and starts the volume without a full mount. It then wraps the volume so
 * that the destructor unmounts it, and loads the version. While loading, it raises the version
 * that libntfs-3g sees to at least 3.
 */
#include "read_only_volume.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace vh::ntfs_check {
namespace {

// libntfs-3g refuses compressed and sparse streams on volumes older than
// version 3, although version 1.2 has compression and test images stamped
// 1.2 keep a newer layout. The checker reads them whatever version $Volume
// states.
constexpr int kReadingVersion = 3;

}  // namespace

std::unique_ptr<ReadOnlyVolume> ReadOnlyVolume::Open(const std::string& path, std::string& error) {
  ntfs_device* device = ntfs_device_alloc(path.c_str(), 0, &ntfs_device_default_io_ops, nullptr);
  if (device == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  ntfs_volume* volume = ntfs_volume_startup(device, NTFS_MNT_RDONLY);
  if (volume == nullptr) {
    error = "cannot read " + path + " as an NTFS volume (boot sector, $MFT or $MFTMirr unreadable): " +
            std::strerror(errno);
    ntfs_device_free(device);
    return nullptr;
  }
  // From here on the wrapper owns the volume, so if LoadVersion fails, dropping the unique_ptr
  // unmounts it.
  std::unique_ptr<ReadOnlyVolume> opened(new ReadOnlyVolume(volume));
  if (!opened->LoadVersion(error)) return nullptr;
  return opened;
}

ReadOnlyVolume::~ReadOnlyVolume() { ntfs_umount(volume_, FALSE); }

bool ReadOnlyVolume::LoadVersion(std::string& error) {
  InodePtr inode(ntfs_inode_open(volume_, FILE_Volume));
  ntfs_attr_search_ctx* search = inode ? ntfs_attr_get_search_ctx(inode.get(), nullptr) : nullptr;
  // The value is used only when the attribute is resident and long enough and its value fits
  // inside the attribute record. This keeps the cast below within the record.
  const bool found =
      search != nullptr &&
      ntfs_attr_lookup(AT_VOLUME_INFORMATION, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, search) == 0 &&
      !search->attr->non_resident && le32_to_cpu(search->attr->value_length) >= sizeof(VOLUME_INFORMATION) &&
      le16_to_cpu(search->attr->value_offset) + sizeof(VOLUME_INFORMATION) <= le32_to_cpu(search->attr->length);
  if (found) {
    const auto* information = reinterpret_cast<const VOLUME_INFORMATION*>(
        reinterpret_cast<const std::uint8_t*>(search->attr) + le16_to_cpu(search->attr->value_offset));
    major_ = information->major_ver;
    minor_ = information->minor_ver;
    volume_->major_ver = static_cast<u8>(std::max(major_, kReadingVersion));
    // A stated version of 1.2 is seen by the library as 3.1. Any stated version of 3.0 or later is
    // kept as it is.
    volume_->minor_ver = static_cast<u8>(major_ >= kReadingVersion ? minor_ : 1);
  }
  if (search != nullptr) ntfs_attr_put_search_ctx(search);
  if (!found) error = "cannot read the volume information of $Volume";
  return found;
}

}  // namespace vh::ntfs_check
