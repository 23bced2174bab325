// The read-only mounts of NTFS volumes that this process keeps between
// requests. A request takes its volume's mount for its whole length, one
// request at a time per volume. The mount is made afresh whenever anything
// has written the image since it was made (its write generation moved, see
// machine/volume_write_watch.h): a raw write by a program, a file written
// through a read-write mount, another process of the machine, a host tool.
// So every answer still comes from the bytes on disk when the request
// starts. Where the host cannot watch the image, a request gets a mount of
// its own that ends with it. A held mount never writes the volume, takes no
// host lock, and is released at the process's end.
#pragma once

#include <mutex>
#include <utility>

#include "fs/ntfs/ntfs_volume.h"
#include "machine/machine_config.h"
#include "ntstatus.h"

namespace vh {

class HeldNtfsMount {
 public:
  // Takes the drive's mount, making it when there is none or it is stale; a
  // volume that cannot be mounted gives MountNtfsVolume's failure.
  static NTSTATUS Take(const Drive& drive, HeldNtfsMount& out);

  HeldNtfsMount() = default;
  HeldNtfsMount(HeldNtfsMount&& other) noexcept { *this = std::move(other); }
  HeldNtfsMount& operator=(HeldNtfsMount&& other) noexcept;
  // Ends the request: the mount stays for the next one.
  ~HeldNtfsMount();

  const NtfsVolume& volume() const;
  // Unmounts the volume's mount now, for a request that is about to write
  // the volume; the request keeps its turn.
  void Drop();

  struct Slot;

 private:
  void End();

  Slot* slot_ = nullptr;
  std::unique_lock<std::mutex> turn_;
};

}  // namespace vh
