/*
 * Wraps one libntfs-3g mount: Mount builds a device with the chosen operations, mounts it, then
 * reads the geometry once into geometry_, which later queries use without touching the image. The
 * other methods read through the library's open volume: the cluster bitmap for free space, the MFT
 * bitmap and records, the $Volume name, and inodes checked against a reference. Most methods
 * answer a host error number and zero errno before each library call, so a failure that sets no
 * errno falls back to a chosen code.
 */
#include "fs/ntfs/ntfs_volume.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "fs/ntfs/ntfs_read_only_device.h"
#include "libntfs3g.h"

namespace vh {
namespace {

// Callers zero errno before a library call. If errno is still zero after a failure, fallback is
// returned, so a failure never reads as 0.
int LastError(int fallback = EIO) { return errno != 0 ? errno : fallback; }

// The library's messages would land on the boot screen; its results say enough.
void SilenceLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { ntfs_log_set_handler(ntfs_log_handler_null); });
}

// The host's device operations, except that the sync at every unmount only
// forgets the device's dirty state: a request's writes reach the image
// before the unmount returns, and a flush of a file forces them to stable
// storage. Syncing at each of the many small writes of a file would cost a
// disk flush apiece.
int ForgetDirtyState(ntfs_device* device) {
  NDevClearDirty(device);
  return 0;
}

ntfs_device_operations* DeviceOperations() {
  static ntfs_device_operations operations = [] {
    // Starts from the library's default operations so that only sync differs. The static is built
    // once and shared by every read-write mount.
    ntfs_device_operations o = ntfs_device_default_io_ops;
    o.sync = ForgetDirtyState;
    return o;
  }();
  return &operations;
}

// Counted with relaxed order: only the number itself is read, and no other data is tied to it.
std::atomic<std::uint64_t> mountsMade{0};

}  // namespace

int NtfsVolume::Mount(const std::string& path, Access access, std::unique_ptr<NtfsVolume>& out) {
  SilenceLibrary();
  mountsMade.fetch_add(1, std::memory_order_relaxed);
  ntfs_device_operations* operations = access == Access::ReadOnly ? ReadOnlyDeviceOperations() : DeviceOperations();
  // Zeroed so LastError can tell whether this call set errno. A null device with errno untouched
  // reports ENOMEM.
  errno = 0;
  ntfs_device* device = ntfs_device_alloc(path.c_str(), 0, operations, nullptr);
  if (device == nullptr) return LastError(ENOMEM);
  errno = 0;
  ntfs_volume* volume = ntfs_device_mount(device, access == Access::ReadOnly ? NTFS_MNT_RDONLY : NTFS_MNT_NONE);
  if (volume == nullptr) {
    int error = LastError();
    // The failed mount leaves the device with the caller, so it is freed here.
    ntfs_device_free(device);
    return error;
  }
  // Clears the library's case-sensitive flag so that name lookups match regardless of case.
  NVolClearCaseSensitive(volume);
  std::unique_ptr<NtfsVolume> mounted(new NtfsVolume(volume));
  // On failure, mounted goes out of scope and its destructor force-unmounts; out keeps whatever it
  // held before.
  if (int error = mounted->ReadGeometry()) return error;
  out = std::move(mounted);
  return 0;
}

std::uint64_t NtfsVolume::MountsMade() { return mountsMade.load(std::memory_order_relaxed); }

NtfsVolume::~NtfsVolume() {
  // TRUE forces the unmount. This runs only for a mount that Unmount did not release, since
  // Unmount nulls volume_.
  if (volume_ != nullptr) ntfs_umount(volume_, TRUE);
}

int NtfsVolume::Unmount() {
  errno = 0;
  int result = ntfs_umount(volume_, FALSE);
  // Nulled even on failure, so the destructor never unmounts the same volume a second time.
  volume_ = nullptr;
  return result == 0 ? 0 : LastError();
}

int NtfsVolume::ReadGeometry() {
  NTFS_BOOT_SECTOR boot;
  errno = 0;
  // The serial number and sector count come straight from the boot sector at device offset 0; the
  // other fields are what the library computed at mount. A short read fails the mount.
  if (ntfs_pread(volume_->dev, 0, sizeof boot, &boot) != static_cast<s64>(sizeof boot)) return LastError();
  NtfsGeometry& g = geometry_;
  g.serialNumber = le64_to_cpu(boot.volume_serial_number);
  g.numberSectors = sle64_to_cpu(boot.number_of_sectors);
  g.totalClusters = volume_->nr_clusters;
  g.bytesPerSector = volume_->sector_size;
  g.bytesPerCluster = volume_->cluster_size;
  g.bytesPerRecord = volume_->mft_record_size;
  g.mftValidDataLength = volume_->mft_na->initialized_size;
  g.mftStartLcn = volume_->mft_lcn;
  g.mftMirrorStartLcn = volume_->mftmirr_lcn;
  g.mftZoneStart = volume_->mft_zone_start;
  g.mftZoneEnd = volume_->mft_zone_end;
  g.majorVersion = volume_->major_ver;
  g.volumeFlags = le16_to_cpu(volume_->flags);
  g.creationTime = sle64_to_cpu(volume_->vol_ni->creation_time);
  return 0;
}

int NtfsVolume::ReadClusterBitmap(std::int64_t firstByte, std::size_t count, std::uint8_t* out) const {
  errno = 0;
  s64 read = ntfs_attr_pread(volume_->lcnbmp_na, firstByte, static_cast<s64>(count), out);
  return read == static_cast<s64>(count) ? 0 : LastError();
}

int NtfsVolume::CountFreeClusters(std::int64_t& freeClusters) const {
  // 64 KiB of the bitmap a read, counted a 64-bit word at a time.
  constexpr std::int64_t kWords = 8192;
  constexpr std::int64_t kChunkBits = kWords * 64;
  std::vector<std::uint64_t> chunk(kWords);
  // The same buffer viewed as bytes: bytes are read and masked, and whole words are counted. A
  // word's popcount does not depend on byte order.
  auto* bytesOfChunk = reinterpret_cast<std::uint8_t*>(chunk.data());
  const std::int64_t total = geometry_.totalClusters;
  std::int64_t used = 0;
  for (std::int64_t cluster = 0; cluster < total; cluster += kChunkBits) {
    const std::int64_t bits = std::min(total - cluster, kChunkBits);
    const auto bytes = static_cast<std::size_t>((bits + 7) / 8);
    if (int error = ReadClusterBitmap(cluster / 8, bytes, bytesOfChunk)) return error;
    // Clears the bits past the volume's last cluster. Example: 20 clusters give bits 20 and bytes
    // 3, and the last byte is masked with 0x0F, so only clusters 16 to 19 count there; words is 0,
    // so all three bytes are counted singly.
    if (bits % 8 != 0) bytesOfChunk[bytes - 1] &= static_cast<std::uint8_t>((1u << (bits % 8)) - 1);
    const std::size_t words = bytes / 8;
    for (std::size_t i = 0; i < words; ++i) used += std::popcount(chunk[i]);
    for (std::size_t i = words * 8; i < bytes; ++i) used += std::popcount(bytesOfChunk[i]);
  }
  freeClusters = total - used;
  return 0;
}

std::int64_t NtfsVolume::RecordCount() const {
  // Records are limited both by the MFT's initialized bytes and by the bits its bitmap holds.
  // Example: 1 MiB initialized with 1 KiB records (bits 10) gives 1024 records, and a 100-byte
  // bitmap cuts that to 800.
  std::int64_t records = volume_->mft_na->initialized_size >> volume_->mft_record_size_bits;
  return std::min<std::int64_t>(records, volume_->mftbmp_na->initialized_size * 8);
}

int NtfsVolume::FindRecordInUse(std::uint64_t number, std::uint64_t& found) const {
  const std::int64_t records = RecordCount();
  if (records <= 0) return EIO;
  // A number past the last record starts at records - 1. Each pass reads up to 4096 bitmap bytes
  // ending at the current record's byte and scans down bit by bit. When a chunk holds no set bit,
  // record ends at firstByte*8 - 1 and the next chunk ends one byte lower. Example: record 40000
  // reads bytes 905 to 5000.
  std::int64_t record =
      static_cast<std::int64_t>(std::min<std::uint64_t>(number, static_cast<std::uint64_t>(records - 1)));
  constexpr std::int64_t kChunk = 4096;
  std::uint8_t bits[kChunk];
  while (record >= 0) {
    std::int64_t lastByte = record / 8;
    std::int64_t firstByte = std::max<std::int64_t>(0, lastByte - kChunk + 1);
    errno = 0;
    s64 count = lastByte - firstByte + 1;
    if (ntfs_attr_pread(volume_->mftbmp_na, firstByte, count, bits) != count) return LastError();
    for (; record >= firstByte * 8; --record) {
      if (bits[record / 8 - firstByte] & (1u << (record % 8))) {
        found = static_cast<std::uint64_t>(record);
        return 0;
      }
    }
  }
  return EIO;  // not even $MFT's own record is in use
}

int NtfsVolume::ReadRecord(std::uint64_t number, std::vector<std::uint8_t>& record) const {
  // Numbers at or past RecordCount are refused with EINVAL before any read.
  if (static_cast<std::int64_t>(number) >= RecordCount()) return EINVAL;
  record.assign(volume_->mft_record_size, 0);
  auto* m = reinterpret_cast<MFT_RECORD*>(record.data());
  errno = 0;
  // The read fills a buffer of exactly one record's size, and the check that follows rejects a
  // record that does not read back sound.
  if (ntfs_mft_record_read(volume_, static_cast<MFT_REF>(number), m) != 0) return LastError();
  if (ntfs_mft_record_check(volume_, static_cast<MFT_REF>(number), m) != 0) return LastError();
  return 0;
}

int NtfsVolume::ReadLabel(std::u16string& label) const {
  s64 size = 0;
  errno = 0;
  void* value = ntfs_attr_readall(volume_->vol_ni, AT_VOLUME_NAME, AT_UNNAMED, 0, &size);
  if (value == nullptr) {
    // ENOENT means $Volume has no name attribute, which gives an empty label rather than an error.
    if (errno != ENOENT) return LastError();
    label.clear();
    return 0;
  }
  const auto* chars = static_cast<const ntfschar*>(value);
  // The byte count halves to UTF-16 units, and each unit is converted from little-endian. The
  // library's buffer is then released with free.
  label.assign(static_cast<std::size_t>(size) / 2, u'\0');
  for (std::size_t i = 0; i < label.size(); ++i) label[i] = static_cast<char16_t>(le16_to_cpu(chars[i]));
  std::free(value);
  return 0;
}

int NtfsVolume::OpenInode(std::uint64_t reference, ntfs_inode*& inode) const {
  errno = 0;
  inode = ntfs_inode_open(volume_, MREF(reference));
  // A missing record is reported as ESTALE, the same as the checks below.
  if (inode == nullptr) return errno == ENOENT ? ESTALE : LastError();
  const MFT_RECORD* record = inode->mrec;
  // A reference is stale when its record is free, is an extension record of another base, or
  // carries another sequence number. The inode is closed and nulled, so the caller has nothing to
  // close.
  if (!(record->flags & MFT_RECORD_IN_USE) || record->base_mft_record != 0 ||
      le16_to_cpu(record->sequence_number) != MSEQNO(reference)) {
    ntfs_inode_close(inode);
    inode = nullptr;
    return ESTALE;
  }
  return 0;
}

}  // namespace vh
