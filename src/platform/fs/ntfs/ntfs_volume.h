// One mount of an NTFS volume through libntfs-3g. A read-only mount opens
// the image for reading alone and takes no host lock (see
// ntfs_read_only_device.h); a read-write mount locks the image as the
// library does. Results are host error numbers (0 for success); this layer
// holds no Windows types, because the library declares its own BOOL, TRUE
// and FALSE.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _ntfs_volume;
struct _ntfs_inode;

namespace vh {

// Flags of the volume information attribute of $Volume.
inline constexpr std::uint16_t kNtfsVolumeIsDirty = 0x0001;
inline constexpr std::uint16_t kNtfsVolumeUpgradeOnMount = 0x0004;

// What the boot sector, $MFT and $Volume tell about the volume.
struct NtfsGeometry {
  std::uint64_t serialNumber = 0;
  std::int64_t numberSectors = 0;
  std::int64_t totalClusters = 0;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t bytesPerCluster = 0;
  std::uint32_t bytesPerRecord = 0;
  std::int64_t mftValidDataLength = 0;
  std::int64_t mftStartLcn = 0;
  std::int64_t mftMirrorStartLcn = 0;
  std::int64_t mftZoneStart = 0;  // first cluster of the MFT zone
  std::int64_t mftZoneEnd = 0;    // first cluster after it
  std::uint8_t majorVersion = 0;
  std::uint16_t volumeFlags = 0;
  std::int64_t creationTime = 0;  // of $Volume, in 100-ns units since 1601
};

class NtfsVolume {
 public:
  enum class Access { ReadOnly, ReadWrite };

  // Mounts the image file or block device at path. Names are looked up
  // without regard to case, as the system's own file system does.
  static int Mount(const std::string& path, Access access, std::unique_ptr<NtfsVolume>& out);
  // How many mounts this process has made so far.
  static std::uint64_t MountsMade();
  ~NtfsVolume();
  NtfsVolume(const NtfsVolume&) = delete;
  NtfsVolume& operator=(const NtfsVolume&) = delete;

  // Writes back what the library holds and releases the volume; the
  // destructor does the same for a mount that was not unmounted.
  int Unmount();

  _ntfs_volume* raw() const { return volume_; }
  const NtfsGeometry& geometry() const { return geometry_; }

  int CountFreeClusters(std::int64_t& freeClusters) const;
  // count bytes of $Bitmap from byte firstByte on, as stored.
  int ReadClusterBitmap(std::int64_t firstByte, std::size_t count, std::uint8_t* out) const;

  // The highest record number not above `number` that $MFT's bitmap marks
  // in use; numbers past the MFT's end look from its last record down.
  int FindRecordInUse(std::uint64_t number, std::uint64_t& found) const;
  // A record as the file system sees it: read, its fixups undone, checked.
  int ReadRecord(std::uint64_t number, std::vector<std::uint8_t>& record) const;

  // The label, UTF-16 as stored.
  int ReadLabel(std::u16string& label) const;

  // Opens the file a reference (record and sequence number) names; ESTALE
  // when its record has been freed or now holds another file. The caller
  // closes the inode with ntfs_inode_close.
  int OpenInode(std::uint64_t reference, _ntfs_inode*& inode) const;

 private:
  explicit NtfsVolume(_ntfs_volume* volume) : volume_(volume) {}
  int ReadGeometry();
  std::int64_t RecordCount() const;

  _ntfs_volume* volume_;
  NtfsGeometry geometry_;
};

}  // namespace vh
