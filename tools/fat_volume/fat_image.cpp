/*
 * Opens an image file with POSIX calls, checks its boot sector, and keeps every FAT copy in memory
 * so entry lookups need no I/O. Entry reads one copy, while SetEntry edits all copies. Edits reach
 * the file only when Flush writes each copy back at its FatOffset. Read and Write loop over pread
 * and pwrite until the whole span is done, and the object owns its descriptor and closes it when
 * destroyed.
 */
#include "fat_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vh::fat {
namespace {

constexpr std::uint32_t kFsInfoNextFree = 492;
// FAT32 entries use only their low 28 bits.
constexpr std::uint32_t kFat32EntryMask = 0x0FFFFFFF;

}  // namespace

FatImage::FatImage(std::string path, int fd, const FatGeometry& geometry)
    : path_(std::move(path)), fd_(fd), geometry_(geometry) {}

FatImage::~FatImage() { ::close(fd_); }

std::unique_ptr<FatImage> FatImage::Open(const std::string& path, bool writable, std::string& error) {
  const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // The geometry starts empty so that Read can fetch the boot sector before the geometry is known;
  // any early return from here destroys the image, which closes the descriptor.
  std::unique_ptr<FatImage> image(new FatImage(path, fd, FatGeometry{}));
  std::vector<std::uint8_t> boot(512);
  if (!image->Read(0, boot, error)) return nullptr;
  std::string why;
  auto geometry = ReadGeometry(boot, why);
  if (!geometry) {
    error = path + " is no FAT16 or FAT32 volume: " + why;
    return nullptr;
  }
  image->geometry_ = *geometry;
  struct stat info {};
  // A file shorter than the volume its boot sector describes is refused; if fstat fails, the
  // zeroed info makes the message report 0 bytes.
  if (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < geometry->VolumeBytes()) {
    error = path + " holds " + std::to_string(info.st_size) + " bytes of a volume of " +
            std::to_string(geometry->VolumeBytes()) + " bytes";
    return nullptr;
  }
  for (std::uint32_t copy = 0; copy < geometry->fatCount; ++copy) {
    std::vector<std::uint8_t> fat(static_cast<std::size_t>(geometry->fatSectors) * geometry->bytesPerSector);
    if (!image->Read(geometry->FatOffset(copy), fat, error)) return nullptr;
    image->fats_.push_back(std::move(fat));
  }
  return image;
}

// The entry lies at cluster times 2 or 4 bytes, little-endian; cluster must be below clusterCount
// + 2, which ReadGeometry made sure every copy can hold.
std::uint32_t FatImage::Entry(std::uint32_t cluster, std::uint32_t copy) const {
  const std::vector<std::uint8_t>& fat = fats_[copy];
  if (geometry_.fatBits == 16) {
    const std::size_t at = static_cast<std::size_t>(cluster) * 2;
    return static_cast<std::uint32_t>(fat[at] | fat[at + 1] << 8);
  }
  const std::size_t at = static_cast<std::size_t>(cluster) * 4;
  const std::uint32_t value = static_cast<std::uint32_t>(fat[at]) | static_cast<std::uint32_t>(fat[at + 1]) << 8 |
                              static_cast<std::uint32_t>(fat[at + 2]) << 16 |
                              static_cast<std::uint32_t>(fat[at + 3]) << 24;
  // The top four bits are dropped, so IsFree, IsBad and IsEndOfChain see only the 28-bit value.
  return value & kFat32EntryMask;
}

std::optional<std::uint32_t> FatImage::FirstDifference(std::uint32_t copy) const {
  // Only data-cluster entries 2 to clusterCount + 1 are compared, not reserved entries 0 and 1;
  // copy 0 compared with itself gives nullopt.
  for (std::uint32_t cluster = 2; cluster < geometry_.clusterCount + 2; ++cluster) {
    if (Entry(cluster, copy) != Entry(cluster, 0)) return cluster;
  }
  return std::nullopt;
}

void FatImage::SetEntry(std::uint32_t cluster, std::uint32_t value) {
  for (std::vector<std::uint8_t>& fat : fats_) {
    if (geometry_.fatBits == 16) {
      const std::size_t at = static_cast<std::size_t>(cluster) * 2;
      fat[at] = static_cast<std::uint8_t>(value);
      fat[at + 1] = static_cast<std::uint8_t>(value >> 8);
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(cluster) * 4;
    // The top four bits of the stored entry survive. If byte 3 held 0xA0 and the value is
    // 0x0FFFFFFF, the bytes written are FF FF FF AF.
    const std::uint32_t kept = static_cast<std::uint32_t>(fat[at + 3] & 0xF0) << 24;
    const std::uint32_t stored = kept | (value & kFat32EntryMask);
    for (int i = 0; i < 4; ++i) fat[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stored >> (8 * i));
  }
}

bool FatImage::Flush(std::string& error) {
  for (std::uint32_t copy = 0; copy < fats_.size(); ++copy) {
    if (!Write(geometry_.FatOffset(copy), fats_[copy], error)) return false;
  }
  return true;
}

bool FatImage::Read(std::uint64_t offset, std::span<std::uint8_t> bytes, std::string& error) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread may return fewer bytes than asked, so the loop resumes at offset + done; a return of 0
    // means the file ended.
    const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (got <= 0) {
      error = "cannot read " + path_ + " at byte " + std::to_string(offset + done) + ": " +
              (got == 0 ? std::string("the file ends there") : std::string(std::strerror(errno)));
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool FatImage::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::string& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      error = "cannot write " + path_ + " at byte " + std::to_string(offset + done) + ": " + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool FatImage::ForgetNextFreeHint(std::string& error) {
  // Without an FSInfo sector there is nothing to reset, which counts as success.
  if (geometry_.fsInfoSector == 0) return true;
  const std::uint8_t unknown[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // Writes four 0xFF bytes at byte 492 of the FSInfo sector.
  return Write(static_cast<std::uint64_t>(geometry_.fsInfoSector) * geometry_.bytesPerSector + kFsInfoNextFree, unknown,
               error);
}

}  // namespace vh::fat
