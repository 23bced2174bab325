// A machine for the profiler's tests: drives on real FAT and NTFS images,
// the product's data folder on A: ("PathName" set), and the means to play
// the engine and to run the profiler through 'machine run'.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "machine/machine_config.h"
#include "run_program.h"
#include "temp_machine.h"

namespace vhtest {

struct VolumeSpec {
  char letter;
  enum Kind { Fat16, Ntfs } kind = Fat16;
  std::uint64_t bytes = 16u << 20;
  std::string label = "PROFILED";
  std::uint32_t clusterBytes = 2048;
  vh::DriveType type = vh::DriveType::Fixed;
  // The drive's modelled read time on the virtual clock; none by default.
  std::uint64_t accessMicroseconds = 0;
  std::uint64_t transferBytesPerSecond = 0;
};

class ProfilerMachine {
 public:
  static constexpr const char* kDataFolder = "Data";

  explicit ProfilerMachine(const std::vector<VolumeSpec>& volumes);

  const std::filesystem::path& dir() const { return machine_.dir(); }
  TempMachine& machine() { return machine_; }
  std::string image(char letter) const { return machine_.image(letter); }

  // The volume performance file of a drive, on the host.
  std::filesystem::path DataFile(char letter) const;
  std::vector<std::string> DataFolderEntries() const;

  // 'machine event DIR ...' with these words; the tool's result.
  ProgramResult Event(const std::vector<std::string>& words) const;
  // The engine lets the profiler read: "DefragEngineEvent" kept signalled.
  void AllowReads() const;
  // VhPerf with the words as its arguments, on the virtual clock.
  ProgramResult RunProfiler(const std::vector<std::string>& args) const;

 private:
  TempMachine machine_;
};

// The record's fields.
std::uint32_t Word32(const std::string& record, std::size_t at);
std::uint64_t Word64(const std::string& record, std::size_t at);
std::u16string Text(const std::string& record, std::size_t at, std::size_t chars);

std::uint16_t Word16(const std::string& bytes, std::size_t at);
// The volume's size in bytes worked out from its boot sector: the clusters
// of the data area (FAT) or of the whole volume (NTFS).
std::uint64_t ExpectedVolumeBytes(const std::string& image, VolumeSpec::Kind kind);

}  // namespace vhtest
