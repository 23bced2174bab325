// The drive's read-ahead, as a disk's own cache does it: a read that begins
// where the last read of the device ended, with no write between them, is
// served from one larger read of the device, and the reads that follow it
// from the bytes held. A walk through the MFT in 64 KiB windows then costs
// one host request per megabyte instead of one per window; a read, write,
// read of a move gets no read-ahead, so it never reads more than it asks.
// What it holds is given out only while the image's write generation stands
// (see volume_write_watch.h), so a write by anyone is never hidden.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "machine/volume_write_watch.h"
#include "ntstatus.h"

namespace vh {

class VolumeReadAhead {
 public:
  static constexpr std::uint32_t kBlockBytes = 1u << 20;
  // Reads length bytes of the device at offset into buffer (aligned for the
  // device); done is the count it read, fewer at the device's end.
  using DeviceRead = std::function<NTSTATUS(void* buffer, std::uint32_t length, std::int64_t offset,
                                            std::uint32_t& done)>;

  // path: the image or device the reads come from; size: its bytes.
  VolumeReadAhead(const std::string& path, std::int64_t size);
  ~VolumeReadAhead();
  VolumeReadAhead(const VolumeReadAhead&) = delete;
  VolumeReadAhead& operator=(const VolumeReadAhead&) = delete;

  // Reads [offset, offset + length) through the bytes held, a new block or
  // the device itself.
  NTSTATUS Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done,
                const DeviceRead& read);
  // A write through the device: nothing held is given out again, and the next
  // read starts no read-ahead.
  void Written();

 private:
  bool Holds(std::uint32_t length, std::int64_t offset);
  NTSTATUS Fill(std::int64_t offset, const DeviceRead& read);

  std::mutex mutex_;
  std::int64_t size_;
  std::optional<VolumeWriteWatch::Token> watch_;
  struct FreeAligned {
    void operator()(char* p) const;
  };
  std::unique_ptr<char, FreeAligned> block_;
  std::int64_t blockOffset_ = 0;
  std::uint32_t blockBytes_ = 0;  // 0: nothing held
  std::uint64_t blockGeneration_ = 0;
  std::int64_t lastEnd_ = -1;  // where the last read ended; -1 after a write
};

}  // namespace vh
