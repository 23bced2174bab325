// The drive's read-ahead, as a disk's own cache does it: a read that begins
// where the last read of the device ended, with no write between them, is
// served from one larger read of the device, and the reads that follow it
// from the bytes held, while a helper thread already reads the block after
// it. A walk through the MFT in 64 KiB windows then costs one host request
// per megabyte instead of one per window, and the program's work on one
// block overlaps the reading of the next; a read, write, read of a move gets
// no read-ahead, so it never reads more than it asks.
// What it holds is given out only while the image's write generation stands
// (see volume_write_watch.h), so a write by anyone is never hidden.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "machine/volume_write_watch.h"
#include "ntstatus.h"

namespace vh {

class VolumeReadAhead {
 public:
  static constexpr std::uint32_t kBlockBytes = 1u << 20;
  // Reads length bytes of the device at offset into buffer (aligned for the
  // device); done is the count it read, fewer at the device's end. Called
  // from the helper thread too.
  using DeviceRead = std::function<NTSTATUS(void* buffer, std::uint32_t length, std::int64_t offset,
                                            std::uint32_t& done)>;

  // path: the image or device the reads come from; size: its bytes.
  VolumeReadAhead(const std::string& path, std::int64_t size, DeviceRead read);
  // Waits for the helper's read in progress.
  ~VolumeReadAhead();
  VolumeReadAhead(const VolumeReadAhead&) = delete;
  VolumeReadAhead& operator=(const VolumeReadAhead&) = delete;

  // Reads [offset, offset + length) through the bytes held, a new block or
  // the device itself.
  NTSTATUS Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done);
  // A write through the device: nothing held is given out again, and the next
  // read starts no read-ahead.
  void Written();

 private:
  struct FreeAligned {
    void operator()(char* p) const;
  };
  struct Block {
    std::unique_ptr<char, FreeAligned> bytes;
    std::int64_t offset = 0;
    std::uint32_t length = 0;  // 0: nothing held
    std::optional<std::uint64_t> generation;
  };
  enum class Next { Empty, Asked, Filling, Filled };

  // Whether the block held has the byte at offset, read since the last write.
  bool HoldsByte(std::int64_t offset);
  // Reads the block at offset; the generation is read first, so a write that
  // lands while the block is read moves the generation past it.
  void Fill(Block& block, std::int64_t offset);
  // The helper reads the block after the one held.
  void AskForNext(std::unique_lock<std::mutex>& lock);
  void Help();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t size_;
  DeviceRead read_;
  std::optional<VolumeWriteWatch::Token> watch_;
  Block current_;
  Block next_;
  Next nextState_ = Next::Empty;
  std::int64_t lastEnd_ = -1;  // where the last read ended; -1 after a write
  bool ending_ = false;
  std::thread helper_;
};

}  // namespace vh
