#include "fs/ntfs/ntfs_held_mount.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "fs/ntfs/ntfs_mount.h"
#include "machine/volume_write_watch.h"

namespace vh {

// One volume's mount and the generation of the image it was made at. The
// slot's mutex gives the requests on the volume their turns.
struct HeldNtfsMount::Slot {
  std::mutex turn;
  std::unique_ptr<NtfsVolume> volume;
  std::optional<VolumeWriteWatch::Token> watch;  // none: the mount ends with its request
  std::uint64_t generation = 0;

  // Whether nothing has written the image since the mount was made.
  bool Current() const {
    if (!volume || !watch) return false;
    std::optional<std::uint64_t> now = VolumeWriteWatch::Instance().Generation(*watch);
    return now && *now == generation;
  }

  void Release() {
    volume.reset();
    if (watch) VolumeWriteWatch::Instance().Unwatch(*watch);
    watch.reset();
  }

  // The generation is read before the mount reads the image, so a write
  // that lands while it mounts moves the generation past it.
  NTSTATUS MountAfresh(const Drive& drive) {
    Release();
    watch = VolumeWriteWatch::Instance().Watch(drive.path);
    std::optional<std::uint64_t> now;
    if (watch) now = VolumeWriteWatch::Instance().Generation(*watch);
    if (!now) Release();
    generation = now.value_or(0);
    NTSTATUS status = MountNtfsVolume(drive, NtfsVolume::Access::ReadOnly, volume);
    if (NtError(status)) Release();
    return status;
  }
};

namespace {

// The slots of this process by image path. A slot lives as long as the
// process; its mount ends when it goes stale or the process ends.
class Slots {
 public:
  static Slots& Instance() {
    static Slots slots;
    return slots;
  }
  ~Slots() {
    for (auto& [path, slot] : slots_) slot->Release();
  }

  // The path's slot. Mounts of other images that have changed are released
  // on the way, so an image that is removed does not stay open.
  HeldNtfsMount::Slot& For(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto& [other, slot] : slots_) {
      std::unique_lock turn(slot->turn, std::try_to_lock);
      if (turn && slot->volume && !slot->Current()) slot->Release();
    }
    auto& slot = slots_[path];
    if (!slot) slot = std::make_unique<HeldNtfsMount::Slot>();
    return *slot;
  }

 private:
  Slots() { VolumeWriteWatch::Instance(); }  // outlives the slots

  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<HeldNtfsMount::Slot>> slots_;
};

}  // namespace

NTSTATUS HeldNtfsMount::Take(const Drive& drive, HeldNtfsMount& out) {
  out.End();
  Slot& slot = Slots::Instance().For(drive.path);
  std::unique_lock turn(slot.turn);
  if (!slot.Current()) {
    if (NTSTATUS status = slot.MountAfresh(drive); NtError(status)) return status;
  }
  out.slot_ = &slot;
  out.turn_ = std::move(turn);
  return STATUS_SUCCESS;
}

HeldNtfsMount& HeldNtfsMount::operator=(HeldNtfsMount&& other) noexcept {
  if (this == &other) return *this;
  End();
  slot_ = other.slot_;
  turn_ = std::move(other.turn_);
  other.slot_ = nullptr;
  return *this;
}

HeldNtfsMount::~HeldNtfsMount() { End(); }

void HeldNtfsMount::End() {
  if (slot_ != nullptr && !slot_->watch) slot_->Release();
  slot_ = nullptr;
  if (turn_.owns_lock()) turn_.unlock();
}

const NtfsVolume& HeldNtfsMount::volume() const { return *slot_->volume; }

void HeldNtfsMount::Drop() {
  if (slot_ != nullptr) slot_->Release();
}

}  // namespace vh
