// Objects a process reaches through handles: events, files and devices,
// registry keys. Waitable objects report whether they are signalled.
#pragma once

#include <cstdint>
#include <string>

#include "ntstatus.h"

namespace vh {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual bool Signalled() const { return false; }
  // Called when a wait is satisfied by this object (auto-reset events reset).
  virtual void Acquire() {}
};

class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}
  bool Signalled() const override { return signalled_; }
  void Acquire() override {
    if (!manualReset_) signalled_ = false;
  }
  // Each returns the previous state.
  bool Set();
  bool Clear();

 private:
  bool manualReset_;
  bool signalled_;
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

// A file or device. Every request completes before the call returns; the
// object is signalled when its last request has completed.
class FileObject : public KernelObject {
 public:
  explicit FileObject(ACCESS_MASK access) : access_(access) {}
  bool Signalled() const override { return signalled_; }

  bool CanRead() const;
  bool CanWrite() const;
  ACCESS_MASK access() const { return access_; }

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
