// Objects a process reaches through handles: events, semaphores, files and
// devices, registry keys. The native calls work on them through these operations and
// never ask which kind of object a handle holds; an object that does not
// support an operation answers STATUS_OBJECT_TYPE_MISMATCH. One object
// stands for one handle, so the handle's rights live in the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "ntstatus.h"

namespace vh {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual bool Signalled() const { return false; }
  // Called when a wait is satisfied by this object (auto-reset events reset).
  virtual void Acquire() {}
  // Takes the object for a wait on it alone when it is signalled, in one
  // step, so that of two processes waiting for one semaphore unit or one
  // auto-reset signal only one gets it.
  virtual bool TryAcquire();
  // STATUS_ACCESS_DENIED when the handle may not wait for the object.
  virtual NTSTATUS CheckWaitAccess() const { return STATUS_SUCCESS; }
  // Sets or resets an event; previous tells its state before.
  virtual NTSTATUS SetState(bool signalled, bool& previous);
  // Adds to a semaphore's count; previous tells the count before.
  virtual NTSTATUS Release(std::int32_t count, std::int32_t& previous);
  // The handle is being closed: ends what it left pending.
  virtual void Close() {}
};

// An event through one handle: its kind, the handle's rights and a state
// that the process keeps (an unnamed event) or the machine (a named one).
class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, ACCESS_MASK access) : manualReset_(manualReset), access_(access) {}
  bool manualReset() const { return manualReset_; }

  bool Signalled() const override { return State(); }
  void Acquire() override;
  bool TryAcquire() override;
  NTSTATUS CheckWaitAccess() const override;
  NTSTATUS SetState(bool signalled, bool& previous) override;

 protected:
  virtual bool State() const = 0;
  // Stores the state and gives the one before.
  virtual bool Exchange(bool signalled) = 0;

 private:
  bool manualReset_;
  ACCESS_MASK access_;
};

class UnnamedEvent : public EventObject {
 public:
  UnnamedEvent(bool manualReset, bool initialState, ACCESS_MASK access)
      : EventObject(manualReset, access), signalled_(initialState) {}

 protected:
  bool State() const override { return signalled_.load(); }
  bool Exchange(bool signalled) override { return signalled_.exchange(signalled); }

 private:
  // Set and reset by any thread of the process while another waits on it.
  std::atomic<bool> signalled_;
};

// A semaphore through one handle: the handle's rights and a count that the
// process keeps (an unnamed semaphore) or the machine (a named one).
class SemaphoreObject : public KernelObject {
 public:
  struct Counts {
    std::int32_t count = 0;
    std::int32_t maximum = 0;
  };

  explicit SemaphoreObject(ACCESS_MASK access) : access_(access) {}

  bool Signalled() const override { return Read().count > 0; }
  void Acquire() override { TryAcquire(); }
  bool TryAcquire() override;
  NTSTATUS CheckWaitAccess() const override;
  // STATUS_SEMAPHORE_LIMIT_EXCEEDED, the count left alone, when the count
  // would pass the maximum.
  NTSTATUS Release(std::int32_t count, std::int32_t& previous) override;

 protected:
  virtual Counts Read() const = 0;
  // Applies the change in one step; gives the counts before.
  virtual Counts Update(const std::function<void(Counts&)>& change) = 0;

 private:
  ACCESS_MASK access_;
};

class UnnamedSemaphore : public SemaphoreObject {
 public:
  UnnamedSemaphore(std::int32_t initial, std::int32_t maximum, ACCESS_MASK access)
      : SemaphoreObject(access), counts_{initial, maximum} {}

 protected:
  Counts Read() const override { return counts_; }
  Counts Update(const std::function<void(Counts&)>& change) override {
    Counts before = counts_;
    change(counts_);
    return before;
  }

 private:
  Counts counts_;
};

class KeyObject : public KernelObject {
 public:
  KeyObject(std::u16string path, ACCESS_MASK access) : path_(std::move(path)), access_(access) {}
  const std::u16string& path() const { return path_; }
  ACCESS_MASK access() const { return access_; }

 private:
  std::u16string path_;
  ACCESS_MASK access_;
};

// A file or device. Every request but a read completes before the call
// returns; the object is signalled when its last request has completed.
class FileObject : public KernelObject {
 public:
  // How a read ends: its status and the bytes it read.
  using Completion = std::function<void(NTSTATUS status, std::uint32_t bytes)>;

  explicit FileObject(ACCESS_MASK access) : access_(access) {}
  bool Signalled() const override { return signalled_; }

  bool CanRead() const;
  bool CanWrite() const;
  ACCESS_MASK access() const { return access_; }

  // Starts a read at a byte offset. A file or volume reads at once: done is
  // called before the status returns. A device may answer STATUS_PENDING
  // and call done when the read ends. A read refused outright returns its
  // error without calling done.
  virtual NTSTATUS StartRead(void* buffer, std::uint32_t length, std::int64_t offset, const Completion& done);
  // Reads or writes at a byte offset; FILE_WRITE_TO_END_OF_FILE appends.
  virtual NTSTATUS Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done);
  virtual NTSTATUS Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done);
  virtual NTSTATUS Flush() { return STATUS_SUCCESS; }
  // The size of the file's data; asking never moves the file position.
  virtual NTSTATUS QuerySize(std::uint64_t& size);
  virtual NTSTATUS FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out,
                             std::uint32_t outLength, std::uint32_t& returned);
  virtual NTSTATUS QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                          std::uint32_t& returned);

  void set_signalled(bool value) { signalled_ = value; }

 private:
  ACCESS_MASK access_;
  bool signalled_ = false;
};

}  // namespace vh
