/*
 * Serves direct reads of a volume image from a one-block cache and, for reads that continue
 * sequentially, has a helper thread fetch the next block in the background. current_ is the block
 * the reader copies from, and next_ passes between reader and helper through nextState_ under
 * mutex_, with changed_ signalling each change. Each block records the write generation
 * VolumeWriteWatch reported when it was filled and is used only while that generation is
 * unchanged. Written drops the current block outright. Bytes no block can serve come from the
 * device read passed in.
 */
#include "machine/volume_read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vh {
namespace {

// Direct transfers need buffers on the host's block boundary.
constexpr std::size_t kBlockAlignment = 4096;

}  // namespace

// Blocks come from aligned_alloc, so they are released with free.
void VolumeReadAhead::FreeAligned::operator()(char* p) const { std::free(p); }

VolumeReadAhead::VolumeReadAhead(const std::string& path, std::int64_t size, DeviceRead read)
    : size_(size), read_(std::move(read)), watch_(VolumeWriteWatch::Instance().Watch(path)) {}

VolumeReadAhead::~VolumeReadAhead() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  // ending_ was set first, so the helper's wait returns and the join cannot hang.
  if (helper_.joinable()) helper_.join();
  if (watch_) VolumeWriteWatch::Instance().Unwatch(*watch_);
}

bool VolumeReadAhead::HoldsByte(std::int64_t offset) {
  if (current_.length == 0 || offset < current_.offset || offset >= current_.offset + current_.length) return false;
  std::optional<std::uint64_t> now = VolumeWriteWatch::Instance().Generation(*watch_);
  // A changed or unavailable generation drops the block.
  if (now && now == current_.generation) return true;
  current_.length = 0;
  return false;
}

void VolumeReadAhead::Fill(Block& block, std::int64_t offset) {
  block.length = 0;
  block.offset = offset;
  block.generation = VolumeWriteWatch::Instance().Generation(*watch_);
  // Without a generation the block could never be validated, so it is left empty.
  if (!block.generation || offset >= size_) return;
  if (!block.bytes) {
    block.bytes.reset(static_cast<char*>(std::aligned_alloc(kBlockAlignment, kBlockBytes)));
    if (!block.bytes) return;
  }
  // The last block is shortened at the image end.
  const auto length = static_cast<std::uint32_t>(std::min<std::int64_t>(kBlockBytes, size_ - offset));
  std::uint32_t done = 0;
  if (!NtError(read_(block.bytes.get(), length, offset, done))) block.length = done;
}

void VolumeReadAhead::AskForNext(std::unique_lock<std::mutex>& lock) {
  // A next block is requested only after a full current block and only when another block lies
  // ahead.
  if (nextState_ != Next::Empty || current_.length != kBlockBytes || current_.offset + kBlockBytes >= size_) return;
  next_.offset = current_.offset + kBlockBytes;
  nextState_ = Next::Asked;
  // The helper is started on the first request.
  if (!helper_.joinable()) helper_ = std::thread([this] { Help(); });
  lock.unlock();
  changed_.notify_all();
  lock.lock();
}

void VolumeReadAhead::Help() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || nextState_ == Next::Asked; });
    if (ending_) return;
    nextState_ = Next::Filling;
    const std::int64_t offset = next_.offset;
    // The block is moved out so Fill can run without the lock; the Filling state keeps the reader
    // off next_.
    Block block = std::move(next_);
    lock.unlock();
    Fill(block, offset);
    lock.lock();
    next_ = std::move(block);
    nextState_ = Next::Filled;
    changed_.notify_all();
  }
}

NTSTATUS VolumeReadAhead::Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  std::unique_lock lock(mutex_);
  auto* bytes = static_cast<char*>(buffer);
  done = 0;
  // Prefetch applies only to reads that start where the previous one ended and are smaller than a
  // block. Other reads use only the block already held.
  bool ahead = watch_ && offset == lastEnd_ && length < kBlockBytes;
  lastEnd_ = -1;
  // A read that reaches past the block held goes on in the helper's block.
  while (done < length) {
    const std::int64_t at = offset + done;
    if (watch_ && HoldsByte(at)) {
      const auto n = static_cast<std::uint32_t>(
          std::min<std::int64_t>(length - done, current_.offset + current_.length - at));
      std::memcpy(bytes + done, current_.bytes.get() + (at - current_.offset), n);
      done += n;
      continue;
    }
    if (!ahead) break;
    if (nextState_ != Next::Empty && next_.offset == at) {
      // The helper's block covers this offset, so the reader waits for it and swaps it in. The old
      // current block becomes the helper's next buffer.
      changed_.wait(lock, [&] { return nextState_ == Next::Filled; });
      std::swap(current_, next_);
    } else {
      // The helper must be done with its block before it is read again.
      changed_.wait(lock, [&] { return nextState_ == Next::Empty || nextState_ == Next::Filled; });
      Fill(current_, at);
      // After one synchronous fill, the rest of the read does not fill again.
      ahead = false;
    }
    nextState_ = Next::Empty;
    AskForNext(lock);
  }
  // The rest comes from the device directly, for example after a short or failed fill.
  if (done < length) {
    std::uint32_t rest = 0;
    if (NTSTATUS status = read_(bytes + done, length - done, offset + done, rest); NtError(status)) return status;
    done += rest;
  }
  lastEnd_ = offset + done;
  return STATUS_SUCCESS;
}

void VolumeReadAhead::Written() {
  std::lock_guard lock(mutex_);
  current_.length = 0;
  // Cleared so the next read does not count as sequential and trigger a prefetch.
  lastEnd_ = -1;
}

}  // namespace vh
