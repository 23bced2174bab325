// The machine's keyboard as its class devices show it to a program.
//
// Each unit (\Device\KeyboardClass0, \Device\KeyboardClass1) keeps a queue of
// input records, as the class driver does. A key press queues the key's make
// record followed at once by its break record, so both reach the program in
// the same read when it has room for them, and a release never arrives as a
// key of its own. A read completes at once when records are queued;
// otherwise it stays pending until a key arrives, and then completes with as
// many whole records as its buffer holds.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "machine/kernel_object.h"
#include "machine/keyboard_scan_codes.h"
#include "machine/waits.h"
#include "nt/ntkeyboard.h"

namespace vh {

class MachineKeyboard;

// What presses the keys: a key script or the terminal.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Called when a program first opens a keyboard device.
  virtual void Activate() {}
  // The clock time at which keys are next due (one already past when keys
  // are waiting), if any can come. programWaitsForKey: see MachineKeyboard.
  virtual std::optional<std::int64_t> NextDue(bool programWaitsForKey) const = 0;
  // Presses every key due at or before now.
  virtual void Deliver(std::int64_t now, MachineKeyboard& keyboard) = 0;
};

class KeyboardClassDevice;

class MachineKeyboard : public TimedSource, public std::enable_shared_from_this<MachineKeyboard> {
 public:
  static constexpr unsigned kMaxUnits = 2;
  // The class driver's queue: records beyond it are dropped, a press at a time.
  static constexpr std::size_t kQueueRecords = 100;

  // units 0: the machine has no keyboard. The source presses keys on unit 0.
  MachineKeyboard(std::unique_ptr<KeySource> source, unsigned units);

  // Opens the class device of a unit, which one handle at a time may hold.
  NTSTATUS Open(unsigned unit, ACCESS_MASK access, std::shared_ptr<FileObject>& out);
  // Queues the make and break records of one press and completes a pending read.
  void Press(unsigned unit, KeyCode key);

  // Whether the program waits for a key on unit 0: a read there is pending and
  // the program waits on it without a time-out, or waits on it a second time.
  // Draining the keyboard waits once, with a time-out, on each read, so a key
  // pressed for the program's answer is not drained away.
  bool ProgramWaitsForKey() const;

  void WaitBegins(bool bounded) override;
  std::optional<std::int64_t> NextDue() const override;
  void Deliver(std::int64_t now) override;

 private:
  friend class KeyboardClassDevice;
  struct Unit {
    std::deque<KEYBOARD_INPUT_DATA> queue;
    KeyboardClassDevice* device = nullptr;  // the open device, if any
  };
  // Moves queued records into the unit's pending read, if it has one.
  void Feed(unsigned unit);

  std::unique_ptr<KeySource> source_;
  unsigned units_;
  bool activated_ = false;
  std::array<Unit, kMaxUnits> unit_;
  std::uint64_t reads_ = 0;         // reads that went pending, numbering them
  std::uint64_t waitedRead_ = 0;    // the pending read of unit 0 that a wait last found
  std::uint64_t answeringRead_ = 0; // the read the program waits on for a key
};

// An open keyboard class device. Reads are asynchronous: StartRead returns
// STATUS_PENDING until a key arrives and reports the outcome through done.
class KeyboardClassDevice : public FileObject {
 public:
  KeyboardClassDevice(std::shared_ptr<MachineKeyboard> keyboard, unsigned unit, ACCESS_MASK access);
  ~KeyboardClassDevice() override;

  // STATUS_SUCCESS when queued records completed the read at once (done has
  // been called), STATUS_PENDING when it waits for a key; an error when the
  // read is refused (done is not called). The offset means nothing here.
  NTSTATUS StartRead(void* buffer, std::uint32_t length, std::int64_t offset, const Completion& done) override;
  // Closing the handle ends a pending read with STATUS_CANCELLED.
  void Close() override;

 private:
  friend class MachineKeyboard;
  struct PendingRead {
    unsigned char* buffer;
    std::uint32_t capacity;  // whole records the buffer holds
    Completion done;
    std::uint64_t number = 0;
  };
  void Complete(NTSTATUS status, std::uint32_t records);

  std::shared_ptr<MachineKeyboard> keyboard_;
  unsigned unit_;
  std::optional<PendingRead> pending_;
};

}  // namespace vh
