#include "machine/volume_read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vh {
namespace {

// Direct transfers need buffers on the host's block boundary.
constexpr std::size_t kBlockAlignment = 4096;

}  // namespace

void VolumeReadAhead::FreeAligned::operator()(char* p) const { std::free(p); }

VolumeReadAhead::VolumeReadAhead(const std::string& path, std::int64_t size)
    : size_(size), watch_(VolumeWriteWatch::Instance().Watch(path)) {}

VolumeReadAhead::~VolumeReadAhead() {
  if (watch_) VolumeWriteWatch::Instance().Unwatch(*watch_);
}

bool VolumeReadAhead::Holds(std::uint32_t length, std::int64_t offset) {
  if (blockBytes_ == 0 || offset < blockOffset_ || offset + length > blockOffset_ + blockBytes_) return false;
  std::optional<std::uint64_t> now = VolumeWriteWatch::Instance().Generation(*watch_);
  if (now && *now == blockGeneration_) return true;
  blockBytes_ = 0;
  return false;
}

// The generation is read before the block is, so a write that lands while
// it is read moves the generation past it.
NTSTATUS VolumeReadAhead::Fill(std::int64_t offset, const DeviceRead& read) {
  blockBytes_ = 0;
  std::optional<std::uint64_t> now = VolumeWriteWatch::Instance().Generation(*watch_);
  if (!now) return STATUS_SUCCESS;
  if (!block_) {
    block_.reset(static_cast<char*>(std::aligned_alloc(kBlockAlignment, kBlockBytes)));
    if (!block_) return STATUS_SUCCESS;
  }
  const auto length = static_cast<std::uint32_t>(std::min<std::int64_t>(kBlockBytes, size_ - offset));
  std::uint32_t done = 0;
  NTSTATUS status = read(block_.get(), length, offset, done);
  if (NtError(status)) return status;
  blockOffset_ = offset;
  blockBytes_ = done;
  blockGeneration_ = *now;
  return STATUS_SUCCESS;
}

NTSTATUS VolumeReadAhead::Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done,
                               const DeviceRead& read) {
  std::lock_guard lock(mutex_);
  done = 0;
  const bool continues = offset == lastEnd_ && length < kBlockBytes;
  lastEnd_ = -1;
  if (watch_ && continues && !Holds(length, offset)) {
    if (NTSTATUS status = Fill(offset, read); NtError(status)) return status;
  }
  if (watch_ && Holds(length, offset)) {
    std::memcpy(buffer, block_.get() + (offset - blockOffset_), length);
    done = length;
  } else if (NTSTATUS status = read(buffer, length, offset, done); NtError(status)) {
    return status;
  }
  lastEnd_ = offset + done;
  return STATUS_SUCCESS;
}

void VolumeReadAhead::Written() {
  std::lock_guard lock(mutex_);
  blockBytes_ = 0;
  lastEnd_ = -1;
}

}  // namespace vh
