/*
 * Implements the keyboard's units and their class devices. A press goes into its unit's record
 * queue, and Feed copies queued records into the one read that the unit's device may have pending,
 * then completes that read through its callback. A device registers itself in its unit when opened
 * and unregisters in its destructor, so the keyboard reaches it by raw pointer while the device
 * keeps the keyboard alive through a shared pointer. Each read that goes pending gets a new
 * number. WaitBegins records which pending read a wait found, and ProgramWaitsForKey uses that
 * record to tell the key source when to press an untimed key.
 */
#include "machine/keyboard.h"

#include <cstring>

namespace vh {

MachineKeyboard::MachineKeyboard(std::unique_ptr<KeySource> source, unsigned units)
    : source_(std::move(source)), units_(units < kMaxUnits ? units : kMaxUnits) {}

NTSTATUS MachineKeyboard::Open(unsigned unit, ACCESS_MASK access, std::shared_ptr<FileObject>& out) {
  if (unit >= units_) return STATUS_OBJECT_NAME_NOT_FOUND;
  // The slot is cleared only by the device's destructor, so closing the handle alone does not free
  // the unit for another open.
  if (unit_[unit].device != nullptr) return STATUS_SHARING_VIOLATION;
  // The source is activated on the first successful open of any unit; opens refused above do not
  // activate it.
  if (!activated_ && source_) source_->Activate();
  activated_ = true;
  auto device = std::make_shared<KeyboardClassDevice>(shared_from_this(), unit, access);
  unit_[unit].device = device.get();
  out = device;
  return STATUS_SUCCESS;
}

void MachineKeyboard::Press(unsigned unit, KeyCode key) {
  if (unit >= units_) return;
  Unit& u = unit_[unit];
  // A press needs room for both of its records, so a make record never goes in without its break.
  // With 99 records queued, the whole press is dropped.
  if (u.queue.size() + 2 > kQueueRecords) return;
  auto id = static_cast<USHORT>(unit);
  u.queue.push_back(KEYBOARD_INPUT_DATA{id, key.makeCode, static_cast<USHORT>(KEY_MAKE | key.flags), 0, 0});
  u.queue.push_back(KEYBOARD_INPUT_DATA{id, key.makeCode, static_cast<USHORT>(KEY_BREAK | key.flags), 0, 0});
  Feed(unit);
}

bool MachineKeyboard::ProgramWaitsForKey() const {
  const KeyboardClassDevice* device = unit_[0].device;
  // This is true only while unit 0's current pending read carries the number WaitBegins marked as
  // answering. A read that completes and is followed by a new pending one has a new number, so the
  // mark does not carry over.
  return device != nullptr && device->pending_ && device->pending_->number == answeringRead_;
}

void MachineKeyboard::WaitBegins(bool bounded) {
  const KeyboardClassDevice* device = unit_[0].device;
  if (device == nullptr || !device->pending_) return;
  // An unbounded wait marks the read at once. A bounded wait marks it only when the previous wait
  // found the same read, so one timed wait per read marks nothing and a second timed wait on it
  // does.
  if (!bounded || device->pending_->number == waitedRead_) answeringRead_ = device->pending_->number;
  waitedRead_ = device->pending_->number;
}

std::optional<std::int64_t> MachineKeyboard::NextDue() const {
  return source_ ? source_->NextDue(ProgramWaitsForKey()) : std::nullopt;
}

void MachineKeyboard::Deliver(std::int64_t now) {
  if (source_) source_->Deliver(now, *this);
}

void MachineKeyboard::Feed(unsigned unit) {
  Unit& u = unit_[unit];
  KeyboardClassDevice* device = u.device;
  if (device == nullptr || !device->pending_ || u.queue.empty()) return;
  auto& read = *device->pending_;
  std::uint32_t count = 0;
  // Only whole records up to the read's capacity are copied; the rest stay queued for the next
  // read.
  for (; count < read.capacity && !u.queue.empty(); ++count) {
    std::memcpy(read.buffer + count * sizeof(KEYBOARD_INPUT_DATA), &u.queue.front(), sizeof(KEYBOARD_INPUT_DATA));
    u.queue.pop_front();
  }
  device->Complete(STATUS_SUCCESS, count);
}

KeyboardClassDevice::KeyboardClassDevice(std::shared_ptr<MachineKeyboard> keyboard, unsigned unit,
                                         ACCESS_MASK access)
    : FileObject(access), keyboard_(std::move(keyboard)), unit_(unit) {}

KeyboardClassDevice::~KeyboardClassDevice() {
  // A read still pending belongs to a program that is gone: nothing is written.
  keyboard_->unit_[unit_].device = nullptr;
}

NTSTATUS KeyboardClassDevice::StartRead(void* buffer, std::uint32_t length, std::int64_t, const Completion& done) {
  if (!CanRead()) return STATUS_ACCESS_DENIED;
  if (pending_) return STATUS_INVALID_DEVICE_REQUEST;
  if (buffer == nullptr || length < sizeof(KEYBOARD_INPUT_DATA)) return STATUS_BUFFER_TOO_SMALL;
  set_signalled(false);
  // Capacity counts whole records: with records of r bytes, a buffer of 2r+5 bytes holds 2.
  pending_ = PendingRead{static_cast<unsigned char*>(buffer),
                         static_cast<std::uint32_t>(length / sizeof(KEYBOARD_INPUT_DATA)), done};
  keyboard_->Feed(unit_);
  // Feed may complete the read at once and reset pending_; only a read still pending takes a
  // number.
  if (!pending_) return STATUS_SUCCESS;
  pending_->number = ++keyboard_->reads_;
  return STATUS_PENDING;
}

void KeyboardClassDevice::Close() {
  if (pending_) Complete(STATUS_CANCELLED, 0);
}

void KeyboardClassDevice::Complete(NTSTATUS status, std::uint32_t records) {
  // The callback is moved out and pending_ cleared before it runs, so the callback may start a new
  // read on this device.
  Completion done = std::move(pending_->done);
  pending_.reset();
  set_signalled(true);
  done(status, records * static_cast<std::uint32_t>(sizeof(KEYBOARD_INPUT_DATA)));
}

}  // namespace vh
